#!/usr/bin/env python3
"""The list of the player's functions that can wait (web/asyncify_list.py),
read off small modules written as text: which calls make a caller a waiting
one, and which do not."""
import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LOADED = importlib.util.spec_from_file_location("asyncify_list",
                                              os.path.join(HERE, "..", "asyncify_list.py"))
asyncify_list = importlib.util.module_from_spec(LOADED)
LOADED.loader.exec_module(asyncify_list)

# Slots: 1 the host's wait, 2 a handler, 3 the console's wait (only ever
# called through invoke_), 4 a function of the handler's signature that
# does not wait. The data holds the slots of 1 and 2 (a vtable, a command
# table) and of 4.
MODULE = r"""(module
 (import "a" "a" (func $PageWaitKey (param i32) (result i32)))
 (import "a" "b" (func $invoke_vii (param i32 i32 i32)))
 (import "a" "c" (func $invoke_iiii (param i32 i32 i32 i32) (result i32)))
 (elem (i32.const 1) $web::BrowserHost::WaitKey\28int\29 $driver::\28anonymous\20namespace\29::PauseEvent\28int\29 $console::Console::WaitKey\28\29 $quiet)
 (data $.data (i32.const 1024) "\01\00\00\00\02\00\00\00\04\00\00\00")
 (func $web::BrowserHost::WaitKey\28int\29 (param $0 i32) (param $1 i32) (param $2 i32)
  (drop (call $PageWaitKey (local.get $2)))
 )
 (func $console::Console::WaitKey\28\29 (param $0 i32) (param $1 i32)
  (call_indirect (type $i32_i32_i32_=>_none)
   (local.get $0) (local.get $1) (i32.const -1) (i32.load (local.get $0)))
 )
 (func $driver::\28anonymous\20namespace\29::PauseEvent\28int\29 (param $0 i32) (param $1 i32) (param $2 i32) (result i32)
  (call $invoke_vii
   (i32.const 3)
   (local.get $0)
   (local.get $1))
  (i32.const 0)
 )
 (func $quiet (param $0 i32) (param $1 i32) (param $2 i32) (result i32)
  (i32.const 0)
 )
 (func $driver::RunEvent\28short\29 (param $0 i32) (param $1 i32) (result i32)
  (call_indirect (type $i32_i32_i32_=>_i32)
   (local.get $0) (local.get $1) (i32.const 0) (i32.load (local.get $1)))
 )
 (func $driver::Shell::Run\28\29 (param $0 i32)
  (drop (call $invoke_iiii (local.get $0) (local.get $0) (i32.const 9) (i32.const 9)))
 )
 (func $bool\20ns::operator<\28int\29 (param $0 i32) (result i32)
  (call $driver::RunEvent\28short\29 (local.get $0) (i32.const 7))
 )
 (func $printer (param $0 i32)
  (call_indirect (type $i32_=>_none) (local.get $0) (i32.load (local.get $0)))
 )
 (func $caller_of_quiet (param $0 i32) (result i32)
  (call $quiet (local.get $0) (local.get $0) (local.get $0))
 )
)
"""


def listed(module):
    with tempfile.TemporaryDirectory() as folder:
        wat = os.path.join(folder, "player.wat")
        out = os.path.join(folder, "list.txt")
        with open(wat, "w", encoding="utf-8") as f:
            f.write(module)
        # The module is text already, so "disassembling" it is reading it.
        asyncify_list.main("cat", wat, out)
        with open(out, encoding="utf-8") as f:
            return set(f.read().split("\n")) - {""}


class AsyncifyListTest(unittest.TestCase):
    def test_each_kind_of_call_to_a_wait_makes_a_waiting_caller(self):
        self.assertEqual(listed(MODULE), {
            "web::BrowserHost::WaitKey(int)",           # calls the page's wait
            "console::Console::WaitKey()",              # a virtual call of the host's wait
            "driver::(anonymous namespace)::PauseEvent(int)",  # invoke_ with its slot
            "driver::RunEvent(short)",                  # a call through the command table
            "driver::Shell::Run()",                     # invoke_ with a slot read at run time
            "bool ns::operator*",                       # unpaired brackets: a wildcard
        })

    def test_waits_reached_through_a_pointer_must_be_held_as_data(self):
        module = MODULE.replace(r'"\01\00\00\00\02\00\00\00\04\00\00\00"', r'"\04\00\00\00"')
        with self.assertRaises(SystemExit):
            listed(module)

    def test_a_slot_whose_zero_bytes_end_the_data_is_held_too(self):
        # The last word of a segment loses its zero bytes: "\02" is slot 2.
        module = MODULE.replace(r'"\01\00\00\00\02\00\00\00\04\00\00\00"',
                                r'"\01\00\00\00\04\00\00\00\02"')
        self.assertEqual(listed(module), listed(MODULE))

    def test_a_module_without_the_page_s_waits_is_refused(self):
        with self.assertRaises(SystemExit):
            listed(MODULE.replace("(call $PageWaitKey", "(call $quiet_import"))


if __name__ == "__main__":
    unittest.main()
