// A small library for the crash-location tests: crashtest_fault writes to
// address 16 with its very first instruction, so the failing instruction is
// the symbol's own address.
extern "C" {
__asm__(
    ".text\n"
    ".globl crashtest_fault\n"
    ".type crashtest_fault, @function\n"
    "crashtest_fault:\n"
    "    movl $1, 16\n"
    "    ret\n"
    ".size crashtest_fault, .-crashtest_fault\n");
}
