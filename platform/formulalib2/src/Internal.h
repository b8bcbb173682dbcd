// The library's inner parts: the bytecode, the compiled expression, the
// function tables and the text helpers shared by the parser and evaluator.
#pragma once

#include "formulalib2/Expr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vtexpr::detail {

enum Op : std::uint8_t {
    OP_PUSH_NUMBER,  // number
    OP_PUSH_TEXT,    // arg: index of the constant text
    OP_LOAD,         // arg: variable
    OP_STORE,        // arg: variable; the value stays on the stack
    OP_NEG,
    OP_NOT,
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_POW,
    OP_CONCAT,
    OP_EQ,
    OP_NE,
    OP_LT,
    OP_LE,
    OP_GT,
    OP_GE,
    OP_AND,
    OP_OR,
    OP_XOR,
    OP_TRUTH,          // a number to 1 or 0
    OP_ADD_NUMBER,     // the top plus number
    OP_SUB_NUMBER,
    OP_MUL_NUMBER,
    OP_DIV_NUMBER,
    OP_CALL_OWN,       // arg: own function; count: arguments
    OP_CALL_UNARY,     // arg: own function with a plain function of one number
    OP_CALL_NAMED,     // arg: call site; count: arguments
    OP_JUMP,           // arg: target
    OP_JUMP_IF_FALSE,  // pops; arg: target
};

struct Instr {
    Op op;
    std::uint8_t count = 0;
    std::int32_t arg = 0;
    double number = 0.0;
};

// A value on the evaluation stack: a number, or a text held in the arena.
struct Slot {
    double number;
    std::int32_t text;  // index into the arena, or -1 for a number
};

struct CallSite {
    std::u16string name;  // as written
    int registered = -1;  // index into the registry once found
};

}  // namespace vtexpr::detail

namespace vtexpr {

struct Expression {
    using Instr = detail::Instr;
    using Slot = detail::Slot;
    using CallSite = detail::CallSite;
    std::vector<Instr> code;
    std::vector<std::u16string> texts;     // constant texts
    std::vector<std::u16string> variables; // declared names, as declared
    std::vector<bool> assignable;
    std::vector<CallSite> calls;
    int maxDepth = 1;
    bool wildcards = false;
    // evaluation state
    std::vector<Slot> stack;
    std::vector<std::u16string> arena;
    int lastError = 0;
    std::u16string lastMessage;
};

}  // namespace vtexpr

namespace vtexpr::detail {

// One of the library's own functions. It reads its arguments from args and
// writes the result into args[0]; it returns 0 or an error code after
// setting the message.
struct EvalContext;
using OwnFunction = int (*)(EvalContext& context, Slot* args, int count);

struct OwnEntry {
    const char16_t* name;
    int argCount;
    int argTypes[3];
    int resultType;
    const char16_t* description;
    OwnFunction function;
    double (*unary)(double) = nullptr;  // a plain function of one number: called straight from the loop
};

struct EvalContext {
    Expression& expression;
    int Fail(int code, const std::u16string& message);
    std::u16string& Text(const Slot& slot) { return expression.arena[static_cast<std::size_t>(slot.text)]; }
    Slot NewText(std::u16string text);
};

const std::vector<OwnEntry>& OwnFunctions();
// The index of an own function, or -1. "if" is not in the table: it is
// compiled into jumps.
int FindOwnFunction(const std::u16string& name);

bool EqualNoCase(const std::u16string& a, const std::u16string& b);
std::u16string UpperCase(std::u16string text);
std::u16string NumberToText(double value);
// The whole text as a number, blanks around it allowed.
bool TextToNumber(const std::u16string& text, double& value);
bool WildcardMatch(const std::u16string& text, const std::u16string& pattern);

constexpr std::size_t kMaxText = 1u << 20;

}  // namespace vtexpr::detail
