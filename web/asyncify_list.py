#!/usr/bin/env python3
"""The functions of the player that may be on the stack when it waits, for
Asyncify's only-list: read off the player linked as it is, but without
Asyncify, so the list names the functions as Asyncify sees them.

A wait starts in one of the page's waiting imports (PageWaitKey, PageSleep).
Every function that calls a waiting function may be on that stack too, and
so on up to the page's entry. A call is direct, through an
exception-catching invoke_ import (its first argument the callee's table
slot, or a slot read at run time), or indirect (a virtual call, a function
pointer). Only a few waiting functions are reached through a pointer (see
REACHED_BY_POINTER); any call whose callee is read at run time and has the
signature of one of them is taken for a waiting one. Their slots must be
held as data (a vtable, the command table), which the list checks.

    asyncify_list.py WASM-DIS PLAYER.wasm OUT.txt
"""
import re
import subprocess
import sys

WAITING_IMPORTS = {"PageWaitKey", "PageSleep"}
# The waiting functions the player reaches through a pointer: the browser
# host's waits (virtual calls of the console) and the event commands'
# handlers (the command table's). A new such function belongs here.
REACHED_BY_POINTER = re.compile(r"^(non-virtual thunk to )?web::BrowserHost::"
                                r"(WaitKey|WaitKeyOrFileChange|Sleep)\(|"
                                r"^driver::\(anonymous namespace\)::\w+Event\(")
ESCAPES = {"t": 9, "n": 10, "r": 13}
INVOKE_TYPES = {"v": "none", "i": "i32", "j": "i64", "f": "f32", "d": "f64"}


def decode(name):
    return re.sub(r"\\([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), name)


def balanced(name):
    depth = {"(": 0, "<": 0, "[": 0, "{": 0}
    closing = {")": "(", ">": "<", "]": "[", "}": "{"}
    for c in name:
        if c in depth:
            depth[c] += 1
        elif c in closing:
            depth[closing[c]] -= 1
            if depth[closing[c]] < 0:
                return False
    return not any(depth.values())


def pattern(name):
    """The name as Asyncify's list reads it: its parser pairs brackets, so a
    name with unpaired ones ("operator<") is given up to its first bracket,
    and a wildcard."""
    if balanced(name):
        return name
    return re.split(r"[()<>\[\]{}]", name, 1)[0] + "*"


def signature(params, result):
    return "_".join(params or ["none"]) + "_=>_" + (result or "none")


def main(wasm_dis, wasm, out):
    text = subprocess.run([wasm_dis, wasm], check=True, capture_output=True, text=True).stdout
    table = {}
    for elem in re.finditer(r"^ \(elem \(i32\.const (\d+)\)((?: \$\S+)+)\)", text, re.M):
        for i, name in enumerate(elem.group(2).split()):
            table[int(elem.group(1)) + i] = name[1:]
    # The slots held as data: 32-bit words of the data segments, and numbers
    # in the code that are not an invoke_ call's callee.
    held = set()
    for data in re.finditer(r'^ \(data (?:\$\S+ )?\(i32\.const (\d+)\) "(.*)"\)$', text, re.M):
        raw = bytes(int(hexa, 16) if hexa else ESCAPES.get(char, ord(char)) if char else ord(plain)
                    for hexa, char, plain in re.findall(r"\\([0-9a-fA-F]{2})|\\(.)|(.)",
                                                        data.group(2), re.S))
        start = int(data.group(1))
        # A segment leaves out the zero bytes it ends with (memory starts
        # zeroed), so its last word may stand there only in part.
        raw += bytes(3)
        for at in range((-start) % 4, len(raw) - 3, 4):
            held.add(int.from_bytes(raw[at:at + 4], "little"))
    invoked = re.findall(r"\(call \$invoke_\w+\s*\(i32\.const (\d+)\)", text)
    numbers = re.findall(r"\(i32\.const (\d+)\)", text)
    for slot in set(numbers):
        if numbers.count(slot) > invoked.count(slot):
            held.add(int(slot))
    in_table = {name for slot, name in table.items() if slot in held}
    signatures = {}
    callers = {}           # callee -> the functions calling it
    indirect_callers = {}  # signature -> the functions calling one of it at run time
    for body in re.split(r"^ \(func ", text, flags=re.M)[1:]:
        header, _, code = body.partition("\n")
        name = header.split(None, 1)[0][1:]
        declared = re.search(r"\(type \$(\S+?)\)", header)
        signatures[name] = declared.group(1) if declared else signature(
            re.findall(r"\(param \$\S+ (\w+)\)", header),
            (re.findall(r"\(result (\w+)\)", header) or [None])[0])
        for call in re.finditer(r"\(call \$(\S+?)(?:\)|\s)(\s*\(i32\.const (\d+)\))?", code):
            callee = call.group(1)
            if callee.startswith("invoke_"):
                if call.group(3):
                    callee = table.get(int(call.group(3)), callee)
                else:
                    letters = callee[len("invoke_"):]
                    kind = signature([INVOKE_TYPES[c] for c in letters[1:]], INVOKE_TYPES[letters[0]]
                                     if letters[0] != "v" else None)
                    indirect_callers.setdefault(kind, set()).add(name)
                    continue
            callers.setdefault(callee, set()).add(name)
        for kind in re.findall(r"\(call_indirect (?:\$\S+ )?\(type \$(\S+?)\)", code):
            indirect_callers.setdefault(kind, set()).add(name)
    pointed = {f for f in table.values() if REACHED_BY_POINTER.search(decode(f))}
    if not pointed or not pointed <= in_table:
        sys.exit(f"{wasm}: the waits reached through a pointer are not where they should be")
    waiting = set().union(*(callers.get(i, set()) for i in WAITING_IMPORTS))
    if not waiting:
        sys.exit(f"{wasm}: the page's waits are missing; is it the player?")
    todo = list(waiting)
    while todo:
        f = todo.pop()
        reaching = set(callers.get(f, ()))
        if f in in_table and REACHED_BY_POINTER.search(decode(f)):
            reaching |= indirect_callers.get(signatures[f], set())
        for caller in reaching - waiting:
            waiting.add(caller)
            todo.append(caller)
    with open(out, "w", encoding="utf-8") as f:
        for name in sorted({pattern(decode(w)) for w in waiting}):
            f.write(name + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: asyncify_list.py WASM-DIS PLAYER.wasm OUT.txt")
    main(*sys.argv[1:])
