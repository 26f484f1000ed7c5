#!/usr/bin/env python3
"""The functions of the player that may be on the stack when it waits, for
Asyncify's only-list: read off the player linked without Asyncify.

A wait starts in one of the page's waiting imports (PageWaitKey, PageSleep)
or, behind the host's virtual calls, which no analysis of the module can
follow, in one of the waits of console::Console (every wait of the core goes
through the console) or of the browser host. Every function that calls one
of those, directly or through an exception-catching invoke_ import (whose
first argument is the callee's table slot), may be on that stack too, and so
on up to the page's entry.

The waits are found by name in the player as the compiler made it (PLAIN:
linked without optimising the module); the list is made for the player as
Asyncify sees it (OPTIMISED: linked as the player is), where some of them are
inlined into their callers and similar functions merged into shared bodies.

    asyncify_list.py WASM-DIS PLAIN.wasm OPTIMISED.wasm OUT.txt
"""
import re
import subprocess
import sys

WAITING_IMPORTS = {"PageWaitKey", "PageSleep"}
# A new wait of the console's belongs here.
WAITING = re.compile(r"(console::Console::(PollKey|WaitKey|WaitKeyOrChange|ReadKey|Sound|Wait)"
                     r"|web::BrowserHost::(WaitKey|WaitKeyOrFileChange|Sleep))\(")
MERGED = "byn$mgfn-shared$"


def decode(name):
    return re.sub(r"\\([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), name)


def call_graph(wasm_dis, wasm):
    """The module's functions and, for each callee, the functions calling it."""
    text = subprocess.run([wasm_dis, wasm], check=True, capture_output=True, text=True).stdout
    table = {}
    for elem in re.finditer(r"^ \(elem \(i32\.const (\d+)\)((?: \$\S+)+)\)", text, re.M):
        for i, name in enumerate(elem.group(2).split()):
            table[int(elem.group(1)) + i] = decode(name[1:])
    callers = {}
    functions = set()
    for body in re.split(r"^ \(func ", text, flags=re.M)[1:]:
        name = decode(body.split(None, 1)[0][1:])
        functions.add(name)
        for call in re.finditer(r"\(call \$(\S+?)(?:\)|\s)(\s*\(i32\.const (\d+)\))?", body):
            callee = decode(call.group(1))
            if callee.startswith("invoke_") and call.group(3):
                callee = table.get(int(call.group(3)), callee)
            callers.setdefault(callee, set()).add(name)
    if not WAITING_IMPORTS & callers.keys():
        sys.exit(f"{wasm}: the page's waits are missing; is it the player?")
    return functions, callers


def callers_closure(start, callers):
    found = set(start)
    todo = list(found)
    while todo:
        for caller in callers.get(todo.pop(), ()):
            if caller not in found:
                found.add(caller)
                todo.append(caller)
    return found


def main(wasm_dis, plain, optimised, out):
    functions, callers = call_graph(wasm_dis, plain)
    seeds = {f for f in functions if WAITING.search(f)}
    if not seeds:
        sys.exit(f"{plain}: the console's waits are missing; is it the player?")
    seeds |= set().union(*(callers.get(i, set()) for i in WAITING_IMPORTS))
    waiting = callers_closure(seeds, callers)

    functions, callers = call_graph(wasm_dis, optimised)
    start = (waiting & functions) | set().union(*(callers.get(i, set()) for i in WAITING_IMPORTS))
    listed = callers_closure(start, callers)
    # A merged body is called by the functions it stands for.
    while True:
        merged = {f for f in functions if f.startswith(MERGED) and f not in listed and
                  callers.get(f, set()) & listed}
        if not merged:
            break
        listed = callers_closure(listed | merged, callers)
    with open(out, "w", encoding="utf-8") as f:
        for name in sorted(listed):
            f.write(name + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit("usage: asyncify_list.py WASM-DIS PLAIN.wasm OPTIMISED.wasm OUT.txt")
    main(*sys.argv[1:])
