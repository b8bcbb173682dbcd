// The evaluator: runs the bytecode over the caller's values on the
// expression's own stack, and calls the registered functions.
#include "Internal.h"
#include "Registry.h"

#include <cmath>
#include <new>

namespace vtexpr {

namespace detail {

// Records the code and message in the expression and hands the code back, so a library function
// can stop with "return c.Fail(...)". Nothing is thrown here; the machine turns a non-zero return
// into an exception.
int EvalContext::Fail(int code, const std::u16string& message)
{
    expression.lastError = code;
    expression.lastMessage = message;
    return code;
}

// Appends the text to the expression's arena and returns a slot that holds its index. The index is
// good only until the next evaluation clears the arena. A slot whose text is below 0 is a number.
Slot EvalContext::NewText(std::u16string text)
{
    expression.arena.push_back(std::move(text));
    return Slot{0.0, static_cast<std::int32_t>(expression.arena.size() - 1)};
}

}  // namespace detail

namespace {

using namespace detail;

// Carries only the code from the point of failure up to ExprEvalExpression; the message travels in
// the expression's lastMessage.
struct EvalFailure {
    int code;
};

// Runs one evaluation. The stack and the text arena belong to the expression, so one expression
// must not be evaluated twice at the same time, neither from two threads nor from a registered
// function that it calls.
class Machine {
public:
    Machine(Expression& e, ValueDef* values) : m_e(e), m_values(values), m_context{e} {}

    // A binary operator lowers top by one, then finds its left operand in stack[top] and its right
    // one in stack[top + 1], and the result replaces the left. For 7 - 2 the slots 7, 2 become 5.
    // Numeric cases may write just the number field, because Number has already thrown if the slot
    // held a text.
    Slot Run()
    {
        // Pushes are not checked against a limit, so the stack must already be as deep as the
        // bytecode needs.
        Slot* const stack = m_e.stack.data();
        int top = -1;
        const Instr* const code = m_e.code.data();
        const int size = static_cast<int>(m_e.code.size());
        for (int pc = 0; pc < size; ++pc) {
            const Instr& in = code[pc];
            switch (in.op) {
            case OP_PUSH_NUMBER: stack[++top] = Slot{in.number, -1}; break;
            case OP_PUSH_TEXT: stack[++top] = m_context.NewText(m_e.texts[static_cast<std::size_t>(in.arg)]); break;
            case OP_LOAD: stack[++top] = Load(in.arg); break;
            // The value stays on the stack, which gives the assignment its own value as a result.
            case OP_STORE: Store(in.arg, stack[top]); break;
            case OP_NEG: stack[top].number = -Number(stack[top], u"-"); break;
            case OP_NOT: stack[top].number = Number(stack[top], u"not") == 0.0 ? 1.0 : 0.0; break;
            case OP_TRUTH: stack[top].number = Number(stack[top], u"if") != 0.0 ? 1.0 : 0.0; break;
            case OP_ADD:
                --top;
                // Two texts are joined. If just one side is a text, the other branch is taken and
                // Number reports the type mismatch.
                if (stack[top].text >= 0 && stack[top + 1].text >= 0)
                    stack[top] = Join(stack[top], stack[top + 1]);
                else
                    stack[top].number = Checked(Number(stack[top], u"+") + Number(stack[top + 1], u"+"));
                break;
            case OP_SUB:
                --top;
                stack[top].number = Checked(Number(stack[top], u"-") - Number(stack[top + 1], u"-"));
                break;
            case OP_MUL:
                --top;
                stack[top].number = Checked(Number(stack[top], u"*") * Number(stack[top + 1], u"*"));
                break;
            case OP_DIV: --top; stack[top].number = Divide(Number(stack[top], u"/"), Number(stack[top + 1], u"/")); break;
            case OP_MOD: {
                --top;
                const double a = Number(stack[top], u"%"), b = Number(stack[top + 1], u"%");
                // Tested before fmod, which gives NaN for a zero divisor; that would otherwise be
                // reported as an overflow by Checked.
                if (b == 0.0) FailDivide();
                stack[top].number = Checked(std::fmod(a, b));
                break;
            }
            case OP_POW: --top; stack[top].number = Power(Number(stack[top], u"^"), Number(stack[top + 1], u"^")); break;
            case OP_CONCAT: --top; stack[top] = Join(stack[top], stack[top + 1]); break;
            case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
                --top;
                stack[top] = Slot{Compare(in.op, stack[top], stack[top + 1]) ? 1.0 : 0.0, -1};
                break;
            case OP_AND:
                --top;
                // Both operands have been evaluated by now, but the right one is type-checked only
                // if the left is non-zero: 0 and "x" gives 0, while 1 and "x" is a type error.
                // OP_OR does the same the other way round.
                stack[top].number = (Number(stack[top], u"and") != 0.0 && Number(stack[top + 1], u"and") != 0.0) ? 1.0 : 0.0;
                break;
            case OP_OR:
                --top;
                stack[top].number = (Number(stack[top], u"or") != 0.0 || Number(stack[top + 1], u"or") != 0.0) ? 1.0 : 0.0;
                break;
            case OP_XOR:
                --top;
                stack[top].number = ((Number(stack[top], u"xor") != 0.0) != (Number(stack[top + 1], u"xor") != 0.0)) ? 1.0 : 0.0;
                break;
            // In the four _NUMBER forms the right operand sits in the instruction itself, so the
            // stack depth does not change and only the left operand needs a type check.
            case OP_ADD_NUMBER: stack[top].number = Checked(Number(stack[top], u"+") + in.number); break;
            case OP_SUB_NUMBER: stack[top].number = Checked(Number(stack[top], u"-") - in.number); break;
            case OP_MUL_NUMBER: stack[top].number = Checked(Number(stack[top], u"*") * in.number); break;
            case OP_DIV_NUMBER: stack[top].number = Divide(Number(stack[top], u"/"), in.number); break;
            case OP_CALL_OWN: {
                // Moves top to the first argument, which is also where the function leaves its
                // result. With three arguments in slots 0 to 2, top goes from 2 to 0; with none,
                // top goes up by one to make room for the result.
                top -= in.count - 1;
                Slot* args = stack + top;
                if (in.count == 0) args[0] = Slot{0.0, -1};
                const int code = OwnFunctions()[static_cast<std::size_t>(in.arg)].function(m_context, args, in.count);
                if (code != 0) throw EvalFailure{code};
                break;
            }
            case OP_CALL_UNARY: {
                const OwnEntry& f = OwnFunctions()[static_cast<std::size_t>(in.arg)];
                // Calls the bare math function without the argument-array wrapper, so the checks
                // of that wrapper are repeated here. NaN has to be tested before Checked, which
                // would call it an overflow.
                const double r = f.unary(Number(stack[top], f.name));
                if (std::isnan(r)) [[unlikely]]
                    Fail(EXPR_ERR_DOMAIN, u"MATH ERROR: Invalid argument");
                stack[top].number = Checked(r);
                break;
            }
            case OP_CALL_NAMED:
                top -= in.count - 1;
                CallNamed(m_e.calls[static_cast<std::size_t>(in.arg)], stack + top, in.count);
                break;
            // One less than the target, because the loop adds one before the next instruction: a
            // jump to 7 sets pc to 6.
            case OP_JUMP: pc = in.arg - 1; break;
            case OP_JUMP_IF_FALSE:
                // The condition is popped whether or not the jump is taken, so both branches start
                // at the same stack depth.
                if (Number(stack[top--], u"if") == 0.0) pc = in.arg - 1;
                break;
            }
        }
        // The bytecode must leave its result on top of the stack; an empty program would read
        // below the first slot.
        return stack[top];
    }

    // Stores the message first and then unwinds out of Run, so helpers at any depth can stop the
    // evaluation without passing codes back.
    [[noreturn]] void Fail(int code, const std::u16string& message)
    {
        m_context.Fail(code, message);
        throw EvalFailure{code};
    }

private:
    // Turns a caller's record into a slot. Integers and booleans widen to double, and a text is
    // copied into the arena on each load. A record that is marked defined but has kind OPTYPE_NONE
    // or OPTYPE_ANY counts as having no value.
    Slot Load(int index)
    {
        const ValueDef& v = m_values[index];
        if (v.defined && v.kind == OPTYPE_NUMBER) [[likely]]
            return Slot{v.number, -1};
        if (!v.defined) Fail(EXPR_ERR_UNDEFINED, u"Variable '" + m_e.variables[static_cast<std::size_t>(index)] + u"' has no value");
        switch (v.kind) {
        case OPTYPE_INTEGER:
        case OPTYPE_BOOLEAN: return Slot{static_cast<double>(v.integer), -1};
        case OPTYPE_NUMBER: return Slot{v.number, -1};
        case OPTYPE_STRING: return m_context.NewText(v.text.str());
        default:
            Fail(EXPR_ERR_UNDEFINED, u"Variable '" + m_e.variables[static_cast<std::size_t>(index)] + u"' has no value");
        }
    }

    // Writes straight into the caller's record and changes its kind to that of the value. The
    // field of the other kind keeps its old content, so a reader must look at kind before it takes
    // number or text.
    void Store(int index, const Slot& s)
    {
        ValueDef& v = m_values[index];
        v.defined = true;
        v.integer = 0;
        if (s.text >= 0) {
            v.kind = OPTYPE_STRING;
            v.text = shr::GString(m_context.Text(s));
        } else {
            v.kind = OPTYPE_NUMBER;
            v.number = s.number;
        }
    }

    // Every numeric operand passes through here; op is only used to name the operator in the error
    // message.
    double Number(const Slot& s, const char16_t* op)
    {
        if (s.text >= 0) [[unlikely]]
            FailType(op);
        return s.number;
    }

    // Keeps infinities and NaN off the stack. Both are reported as an overflow, so code that wants
    // a domain error must test for NaN first, as Power does.
    double Checked(double value)
    {
        if (!std::isfinite(value)) [[unlikely]]
            FailOverflow();
        return value;
    }

    double Divide(double a, double b)
    {
        if (b == 0.0) [[unlikely]]
            FailDivide();
        return Checked(a / b);
    }

    // The failures stay out of the evaluation loop's way.
    [[noreturn, gnu::cold, gnu::noinline]] void FailType(const char16_t* op)
    {
        Fail(EXPR_ERR_TYPE, std::u16string(u"Type mismatch: text used as a number with '") + op + u"'");
    }
    [[noreturn, gnu::cold, gnu::noinline]] void FailOverflow() { Fail(EXPR_ERR_OVERFLOW, u"MATH ERROR: Overflow"); }
    [[noreturn, gnu::cold, gnu::noinline]] void FailDivide()
    {
        Fail(EXPR_ERR_DIVIDE_BY_ZERO, u"MATH ERROR: Division by zero");
    }

    // Zero to a negative power would give infinity and be reported as an overflow, so it is caught
    // first as a division by zero. A negative base with a fractional exponent, such as (-8) ^ 0.5,
    // gives NaN and becomes a domain error.
    double Power(double a, double b)
    {
        if (a == 0.0 && b < 0.0) Fail(EXPR_ERR_DIVIDE_BY_ZERO, u"MATH ERROR: Division by zero");
        const double r = std::pow(a, b);
        if (std::isnan(r)) Fail(EXPR_ERR_DOMAIN, u"MATH ERROR: Invalid power");
        return Checked(r);
    }

    std::u16string AsText(const Slot& s) { return s.text >= 0 ? m_context.Text(s) : NumberToText(s.number); }

    Slot Join(const Slot& a, const Slot& b)
    {
        // Both sides are copied out of the arena before NewText adds to it. The size is checked
        // before the append, so a joined text never exceeds kMaxText.
        std::u16string joined = AsText(a);
        const std::u16string right = AsText(b);
        if (joined.size() + right.size() > kMaxText) Fail(EXPR_ERR_TOO_LONG, u"Text too long");
        joined += right;
        return m_context.NewText(std::move(joined));
    }

    // Compares two numbers or two texts; a mix is an error, not a conversion. Texts are put in
    // capitals and ordered by character code, so "abc" equals "ABC" and a text sorts before a
    // longer one that it begins.
    bool Compare(Op op, const Slot& a, const Slot& b)
    {
        if ((a.text >= 0) != (b.text >= 0)) Fail(EXPR_ERR_TYPE, u"Type mismatch: a text compared with a number");
        int order;
        if (a.text >= 0) {
            const std::u16string x = UpperCase(m_context.Text(a)), y = UpperCase(m_context.Text(b));
            // The pattern applies to = and <> alone; with < or > the signs are plain characters. A
            // match gives true for OP_EQ and false for OP_NE.
            if ((op == OP_EQ || op == OP_NE) && m_e.wildcards && y.find_first_of(u"*?") != std::u16string::npos)
                return WildcardMatch(x, y) == (op == OP_EQ);
            order = x.compare(y);
        } else {
            order = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
        }
        switch (op) {
        case OP_EQ: return order == 0;
        case OP_NE: return order != 0;
        case OP_LT: return order < 0;
        case OP_LE: return order <= 0;
        case OP_GT: return order > 0;
        default: return order >= 0;
        }
    }

    // Binds the name, checks count and kinds, converts the arguments to records, runs the callback
    // and puts its result into args[0]. f is a copy and the registry lock is already released, so
    // a callback may itself register functions.
    void CallNamed(CallSite& site, Slot* args, int count)
    {
        RegisteredFunction f;
        if (!FindRegistered(site, f)) Fail(EXPR_ERR_UNKNOWN_FUNCTION, u"Unknown function '" + site.name + u"'");
        if (count != f.argCount)
            Fail(EXPR_ERR_ARGUMENTS, u"Function '" + site.name + u"' takes " + NumberToText(f.argCount) + u" argument(s)");
        // The count test above keeps these arrays from overflowing, since registration limits
        // argCount to kMaxRegisteredArguments. The records live only for this call, so a callback
        // must not keep the pointers.
        ValueDef values[kMaxRegisteredArguments];
        ValueDef* pointers[kMaxRegisteredArguments];
        for (int i = 0; i < count; ++i) {
            const bool text = args[i].text >= 0;
            const int wanted = f.argTypes[i];
            // OPTYPE_ANY accepts either kind, and the record's own kind then tells the callback
            // which one it got.
            if ((text && (wanted == OPTYPE_NUMBER || wanted == OPTYPE_INTEGER || wanted == OPTYPE_BOOLEAN)) ||
                (!text && wanted == OPTYPE_STRING))
                Fail(EXPR_ERR_TYPE, u"Type mismatch in argument " + NumberToText(i + 1) + u" of '" + site.name + u"'");
            ValueDef& v = values[i];
            v.defined = true;
            if (text) {
                v.kind = OPTYPE_STRING;
                v.text = shr::GString(m_context.Text(args[i]));
            } else if (wanted == OPTYPE_INTEGER || wanted == OPTYPE_BOOLEAN) {
                v.kind = static_cast<OPTYPE>(wanted);
                // The fraction is dropped toward zero: 2.9 arrives as 2 and -2.9 as -2. A boolean
                // goes the same way, so 0.5 arrives as 0.
                v.integer = static_cast<int>(args[i].number);
            } else {
                v.kind = OPTYPE_NUMBER;
                v.number = args[i].number;
            }
            pointers[i] = &v;
        }
        ValueDef result;
        const int code = f.callback(count, pointers, f.argTypes, &result, f.resultType, f.context);
        if (code != 0) Fail(code, u"Function '" + site.name + u"' failed with error " + NumberToText(code));
        // Returning 0 is not enough; the callback must also set defined and a kind. The kind it
        // sets decides how the result is read, not the declared result type.
        if (!result.defined) Fail(EXPR_ERR_UNDEFINED, u"Function '" + site.name + u"' gave no value");
        switch (result.kind) {
        case OPTYPE_INTEGER:
        case OPTYPE_BOOLEAN: args[0] = Slot{static_cast<double>(result.integer), -1}; break;
        case OPTYPE_NUMBER: args[0] = Slot{Checked(result.number), -1}; break;
        case OPTYPE_STRING: args[0] = m_context.NewText(result.text.str()); break;
        default: Fail(EXPR_ERR_UNDEFINED, u"Function '" + site.name + u"' gave no value");
        }
    }

    Expression& m_e;
    ValueDef* m_values;
    EvalContext m_context;
};

}  // namespace

// Resets the error state, runs the machine and copies the outcome to the caller. Failures inside
// the run arrive as exceptions and leave as a code and false. A null expression has nowhere to
// keep its error, so the code goes to errorCode alone.
bool ExprEvalExpression(HEXPR expression, ValueDef* values, ValueDef* result, int* errorCode)
{
    if (!expression) {
        if (errorCode) *errorCode = EXPR_ERR_UNDEFINED;
        return false;
    }
    Expression& e = *expression;
    e.lastError = 0;
    e.lastMessage.clear();
    // Drops the texts of the previous run, which makes all older slots invalid.
    e.arena.clear();
    try {
        Machine machine(e, values);
        const Slot s = machine.Run();
        if (result) {
            result->defined = true;
            result->integer = 0;
            if (s.text >= 0) {
                result->kind = OPTYPE_STRING;
                // The caller gets its own text, because the arena is emptied by the next
                // evaluation.
                result->text = shr::GString(e.arena[static_cast<std::size_t>(s.text)]);
            } else {
                result->kind = OPTYPE_NUMBER;
                result->number = s.number;
            }
        }
        if (errorCode) *errorCode = 0;
        return true;
    } catch (const EvalFailure& failure) {
        e.lastError = failure.code;
        // Keeps a message recorded at the point of failure and makes one up only when there is
        // none.
        if (e.lastMessage.empty()) e.lastMessage = u"Evaluation error " + NumberToText(failure.code);
    } catch (const std::bad_alloc&) {
        e.lastError = EXPR_ERR_TOO_LONG;
        e.lastMessage = u"Out of memory";
    }
    if (errorCode) *errorCode = e.lastError;
    return false;
}

// For a null expression this gives 0 and an empty text, the same answer as after a success.
int ExprGetEvalError(HEXPR expression, shr::GString* message)
{
    if (!expression) {
        if (message) message->Empty();
        return 0;
    }
    if (message) *message = shr::GString(expression->lastMessage);
    return expression->lastError;
}

}  // namespace vtexpr
