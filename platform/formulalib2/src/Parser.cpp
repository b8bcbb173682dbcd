// The parser: declarations, tokens, and a recursive descent over the
// grammar of Expr.h that writes the bytecode as it goes.
#include "Internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <memory>
#include <new>

namespace vtexpr {

namespace {

using namespace detail;

// Assignment, Not, Unary and Primary each hold one count, so a pair of parentheses or a nested
// call costs four. A plain expression inside 49 pairs reaches exactly 200 and parses; the fiftieth
// is refused. The limit keeps the recursion from exhausting the machine stack.
constexpr int kMaxNesting = 200;
// Applies to calls of own and registered functions alike, and keeps the count well inside the
// eight bits of Instr::count.
constexpr int kMaxArguments = 20;

enum TokenKind {
    TK_END,
    TK_NUMBER,
    TK_TEXT,
    TK_NAME,
    TK_OPERATOR,
};

// The position is a zero-based index into the source text, where the token starts. For a number,
// text keeps the digits as typed so that a message can quote them.
struct Token {
    TokenKind kind = TK_END;
    std::u16string text;  // the name, the operator, or the text's contents
    double number = 0.0;
    int position = 0;
};

// Thrown by value from anywhere in the parser or the declaration reader and caught in
// ExprParseExpression, so it does not reach the caller of the library.
struct ParseError {
    std::u16string message;
    int position;
};

bool IsSpace(char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsNameStart(char16_t c) { return c == u'_' || std::iswalpha(static_cast<wint_t>(c)) != 0; }
bool IsNamePart(char16_t c) { return c == u'_' || std::iswalnum(static_cast<wint_t>(c)) != 0; }

std::u16string Quote(const std::u16string& text) { return u"'" + text + u"'"; }

// Cuts the source into tokens on demand. It keeps only a reference to the text, which must
// therefore outlive it.
class Lexer {
public:
    explicit Lexer(const std::u16string& text) : m_text(text) {}

    Token Next()
    {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) ++m_pos;
        Token t;
        t.position = static_cast<int>(m_pos);
        // At the end this returns the default TK_END token, placed just past the last character,
        // and does so again on further calls.
        if (m_pos >= m_text.size()) return t;
        const char16_t c = m_text[m_pos];
        // A point starts a number only when a digit follows, so .5 is a number and a lone point is
        // an unexpected character.
        if (IsDigit(c) || (c == u'.' && m_pos + 1 < m_text.size() && IsDigit(m_text[m_pos + 1]))) return Number(t);
        if (IsNameStart(c)) {
            std::size_t end = m_pos;
            while (end < m_text.size() && IsNamePart(m_text[end])) ++end;
            t.kind = TK_NAME;
            t.text = m_text.substr(m_pos, end - m_pos);
            m_pos = end;
            return t;
        }
        if (c == u'"') return Text(t);
        // Pairs are tried before single characters; otherwise <= would come out as < followed by
        // =. At the last character compare sees only one character and cannot match.
        static const char16_t* const kTwo[] = {u"==", u"<>", u"!=", u"<=", u">="};
        t.kind = TK_OPERATOR;
        for (const char16_t* two : kTwo) {
            if (m_text.compare(m_pos, 2, two) == 0) {
                t.text = two;
                m_pos += 2;
                return t;
            }
        }
        static const std::u16string kOne = u"+-*/%^&=<>(),";
        if (kOne.find(c) == std::u16string::npos)
            throw ParseError{u"Unexpected character " + Quote(std::u16string(1, c)), t.position};
        t.text.assign(1, c);
        ++m_pos;
        return t;
    }

private:
    Token Number(Token& t)
    {
        std::size_t end = m_pos;
        while (end < m_text.size() && IsDigit(m_text[end])) ++end;
        if (end < m_text.size() && m_text[end] == u'.') {
            ++end;
            while (end < m_text.size() && IsDigit(m_text[end])) ++end;
        }
        // An exponent is taken only if a digit follows the e and its optional sign. In 2e+x the
        // number ends after the 2, and e is left to start a name.
        if (end < m_text.size() && (m_text[end] == u'e' || m_text[end] == u'E')) {
            std::size_t e = end + 1;
            if (e < m_text.size() && (m_text[e] == u'+' || m_text[e] == u'-')) ++e;
            if (e < m_text.size() && IsDigit(m_text[e])) {
                while (e < m_text.size() && IsDigit(m_text[e])) ++e;
                end = e;
            }
        }
        // The range holds only digits, a point, an e and a sign, so narrowing to char loses
        // nothing.
        std::string ascii(m_text.begin() + static_cast<std::ptrdiff_t>(m_pos),
                          m_text.begin() + static_cast<std::ptrdiff_t>(end));
        t.kind = TK_NUMBER;
        t.number = std::strtod(ascii.c_str(), nullptr);
        // A literal too large for a double, such as 1e999, comes back from strtod as infinity and
        // is refused here.
        if (!std::isfinite(t.number)) throw ParseError{u"Number out of range", t.position};
        t.text = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        return t;
    }

    Token Text(Token& t)
    {
        std::size_t p = m_pos + 1;
        t.kind = TK_TEXT;
        while (p < m_text.size() && m_text[p] != u'"') {
            if (m_text[p] == u'\\' && p + 1 < m_text.size()) ++p;
            t.text.push_back(m_text[p]);
            ++p;
        }
        if (p >= m_text.size()) throw ParseError{u"Text without its closing quotation mark", t.position};
        m_pos = p + 1;
        return t;
    }

    const std::u16string& m_text;
    std::size_t m_pos = 0;
};

bool IsWord(const Token& t, const char16_t* word) { return t.kind == TK_NAME && EqualNoCase(t.text, word); }
bool IsOperator(const Token& t, const char16_t* op) { return t.kind == TK_OPERATOR && t.text == op; }

class Parser {
public:
    // Fills both token places before parsing starts. A bad character among the first two tokens is
    // thrown from here, so construction must sit inside the caller's try block.
    Parser(const std::u16string& text, Expression& e) : m_lexer(text), m_e(e)
    {
        m_token = m_lexer.Next();
        m_ahead = m_lexer.Next();
    }

    void Parse()
    {
        Assignment();
        // The descent stops at the first token it cannot use. In "1 2" it returns after the 1, and
        // the 2 is reported here.
        if (m_token.kind != TK_END)
            throw ParseError{u"Unexpected " + Describe(m_token) + u" after the expression", m_token.position};
        if (m_e.code.empty()) throw ParseError{u"Empty expression", 0};
    }

private:
    // Moves the lookahead into place and reads one more token. Tokens are overwritten here, so
    // whatever is still needed from m_token has to be copied or used beforehand.
    void Advance()
    {
        m_token = std::move(m_ahead);
        m_ahead = m_token.kind == TK_END ? Token{TK_END, {}, 0.0, m_token.position} : m_lexer.Next();
    }

    static std::u16string Describe(const Token& t)
    {
        switch (t.kind) {
        case TK_END: return u"end of the expression";
        case TK_TEXT: return u"text";
        default: return Quote(t.text);
        }
    }

    void Expect(const char16_t* op)
    {
        if (!IsOperator(m_token, op))
            throw ParseError{u"Expected " + Quote(op) + u" but found " + Describe(m_token), m_token.position};
        Advance();
    }

    // Counts one level for as long as the calling function runs. The destructor lowers the count
    // on every normal return, including the early ones.
    struct Depth {
        explicit Depth(Parser& p) : parser(p)
        {
            if (++parser.m_depth > kMaxNesting)
                throw ParseError{u"Expression nested too deeply", parser.m_token.position};
        }
        ~Depth() { --parser.m_depth; }
        Parser& parser;
    };

    // Appends one instruction, then tries to fold it into a number pushed just before it. "A + 2"
    // first gives LOAD, PUSH 2, ADD and ends as LOAD, ADD_NUMBER 2, which saves a step and a stack
    // slot.
    void Emit(Op op, std::int32_t arg = 0, std::uint8_t count = 0, double number = 0.0)
    {
        m_e.code.push_back(Instr{op, count, arg, number});
        // a number pushed and then operated on becomes one instruction
        const std::size_t n = m_e.code.size();
        // The push must lie at or after the barrier. In "A + if(B, 1, 2)" the last push belongs to
        // the else branch alone; folding the addition into it would leave the then branch without
        // its addition.
        if (n >= 2 && m_e.code[n - 2].op == OP_PUSH_NUMBER && static_cast<std::int32_t>(n - 2) >= m_barrier) {
            Op fused = op == OP_ADD ? OP_ADD_NUMBER : op == OP_SUB ? OP_SUB_NUMBER : op == OP_MUL ? OP_MUL_NUMBER
                     : op == OP_DIV ? OP_DIV_NUMBER : op;
            if (fused != op) {
                const double value = m_e.code[n - 2].number;
                m_e.code.resize(n - 2);
                m_e.code.push_back(Instr{fused, 0, 0, value});
            }
        }
    }

    // Names are compared without regard to case. The result is the place in the declarations,
    // which LOAD and STORE carry as their argument; -1 means undeclared.
    int Variable(const std::u16string& name) const
    {
        for (std::size_t i = 0; i < m_e.variables.size(); ++i)
            if (EqualNoCase(m_e.variables[i], name)) return static_cast<int>(i);
        return -1;
    }

    // A name followed by = is a store only if the name was declared assignable; otherwise the same
    // = is left for Compare. With _dest assignable and A not, "_dest = A = 1" stores the result of
    // comparing A with 1.
    void Assignment()
    {
        Depth depth(*this);
        if (m_token.kind == TK_NAME && IsOperator(m_ahead, u"=")) {
            const int v = Variable(m_token.text);
            if (v >= 0 && m_e.assignable[static_cast<std::size_t>(v)]) {
                Advance();
                Advance();
                // The recursion makes chained stores run from right to left. STORE leaves its
                // value on the stack, so the next store to the left finds it there.
                Assignment();
                Emit(OP_STORE, v);
                return;
            }
        }
        Or();
    }

    // or and xor share one level and group from the left. No jump is emitted between the operands,
    // so the right side is computed whatever the left side gives; only if skips code.
    void Or()
    {
        And();
        for (;;) {
            Op op;
            if (IsWord(m_token, u"or")) op = OP_OR;
            else if (IsWord(m_token, u"xor")) op = OP_XOR;
            else return;
            Advance();
            And();
            Emit(op);
        }
    }

    void And()
    {
        Not();
        while (IsWord(m_token, u"and")) {
            Advance();
            Not();
            Emit(OP_AND);
        }
    }

    // Binds more loosely than a comparison, so "not A = 1" negates the result of A = 1.
    void Not()
    {
        Depth depth(*this);
        if (IsWord(m_token, u"not")) {
            Advance();
            Not();
            Emit(OP_NOT);
            return;
        }
        Compare();
    }

    // Comparisons group from the left: "1 < 2 < 3" compares the 1 or 0 from the first comparison
    // with 3.
    void Compare()
    {
        Sum();
        for (;;) {
            Op op;
            // This reference follows m_token, so it is read only before Advance replaces the
            // token.
            const std::u16string& t = m_token.text;
            if (m_token.kind != TK_OPERATOR) return;
            if (t == u"=" || t == u"==") op = OP_EQ;
            else if (t == u"<>" || t == u"!=") op = OP_NE;
            else if (t == u"<") op = OP_LT;
            else if (t == u"<=") op = OP_LE;
            else if (t == u">") op = OP_GT;
            else if (t == u">=") op = OP_GE;
            else return;
            Advance();
            Sum();
            Emit(op);
        }
    }

    // Joining text with & has the same rank as + and -, so "A & B + 1" joins first and then adds.
    void Sum()
    {
        Product();
        for (;;) {
            Op op;
            if (IsOperator(m_token, u"+")) op = OP_ADD;
            else if (IsOperator(m_token, u"-")) op = OP_SUB;
            else if (IsOperator(m_token, u"&")) op = OP_CONCAT;
            else return;
            Advance();
            Product();
            Emit(op);
        }
    }

    void Product()
    {
        Unary();
        for (;;) {
            Op op;
            if (IsOperator(m_token, u"*")) op = OP_MUL;
            else if (IsOperator(m_token, u"/")) op = OP_DIV;
            else if (IsOperator(m_token, u"%")) op = OP_MOD;
            else return;
            Advance();
            Unary();
            Emit(op);
        }
    }

    // Sits above Power, so a sign applies to the finished power: -2 ^ 2 is -(2 ^ 2), or -4. Each
    // sign recurses and takes a level, which bounds a long run of them.
    void Unary()
    {
        Depth depth(*this);
        if (IsOperator(m_token, u"-")) {
            Advance();
            Unary();
            // A sign before a plain number changes the pushed constant and needs no instruction.
            // After 2 ^ 2 the last instruction is POW, so NEG is emitted. The barrier keeps
            // "-if(B, 1, 2)" from negating the else constant alone.
            if (!m_e.code.empty() && m_e.code.back().op == OP_PUSH_NUMBER &&
                static_cast<std::int32_t>(m_e.code.size() - 1) >= m_barrier)
                m_e.code.back().number = -m_e.code.back().number;
            else
                Emit(OP_NEG);
            return;
        }
        if (IsOperator(m_token, u"+")) {
            Advance();
            Unary();
            return;
        }
        Power();
    }

    void Power()
    {
        Primary();
        if (IsOperator(m_token, u"^")) {
            Advance();
            Unary();  // right to left: 2^3^2 is 2^9; 2^-1 is allowed
            Emit(OP_POW);
        }
    }

    void Primary()
    {
        Depth depth(*this);
        // A copy, because Advance replaces m_token while the name or number is still needed.
        Token t = m_token;
        switch (t.kind) {
        case TK_NUMBER:
            Advance();
            Emit(OP_PUSH_NUMBER, 0, 0, t.number);
            return;
        case TK_TEXT:
            Advance();
            m_e.texts.push_back(t.text);
            Emit(OP_PUSH_TEXT, static_cast<std::int32_t>(m_e.texts.size() - 1));
            return;
        case TK_NAME:
            Advance();
            // An opening parenthesis makes the name a call even if a variable has the same name.
            if (IsOperator(m_token, u"(")) return Call(t);
            if (IsWord(t, u"and") || IsWord(t, u"or") || IsWord(t, u"xor") || IsWord(t, u"not"))
                throw ParseError{u"Missing operand before " + Quote(t.text), t.position};
            {
                const int v = Variable(t.text);
                if (v < 0) throw ParseError{u"Unknown variable " + Quote(t.text), t.position};
                Emit(OP_LOAD, v);
            }
            return;
        case TK_OPERATOR:
            if (t.text == u"(") {
                Advance();
                // Parentheses restart at the lowest level, so they may hold a store as well as any
                // other expression.
                Assignment();
                Expect(u")");
                // a parenthesised number is not fused with what follows
                m_barrier = static_cast<std::int32_t>(m_e.code.size());
                return;
            }
            throw ParseError{u"Unexpected " + Describe(t), t.position};
        case TK_END:
            throw ParseError{u"Unexpected end of the expression", t.position};
        }
    }

    // Compiles the arguments from left to right, so their values lie on the stack in that order,
    // and returns how many there were. An empty list is allowed, but after a comma another
    // argument must follow.
    int Arguments()
    {
        Expect(u"(");
        int count = 0;
        if (IsOperator(m_token, u")")) {
            Advance();
            return 0;
        }
        for (;;) {
            const int at = m_token.position;
            Assignment();
            m_barrier = static_cast<std::int32_t>(m_e.code.size());
            if (++count > kMaxArguments) throw ParseError{u"Too many arguments", at};
            if (IsOperator(m_token, u",")) {
                Advance();
                continue;
            }
            Expect(u")");
            return count;
        }
    }

    // Own functions are found now and their argument count is checked during parsing. Any other
    // name becomes a call site that is looked up at evaluation, so an expression can be parsed
    // before its function is registered.
    void Call(const Token& name)
    {
        if (IsWord(name, u"if")) return If(name);
        const int own = FindOwnFunction(name.text);
        const int count = Arguments();
        if (own >= 0) {
            const OwnEntry& f = OwnFunctions()[static_cast<std::size_t>(own)];
            if (count != f.argCount)
                throw ParseError{u"Function " + Quote(name.text) + u" takes " + NumberToText(f.argCount) +
                                     u" argument(s)",
                                 name.position};
            Emit(f.unary ? OP_CALL_UNARY : OP_CALL_OWN, own, static_cast<std::uint8_t>(count));
        } else {
            m_e.calls.push_back(CallSite{name.text, -1});
            Emit(OP_CALL_NAMED, static_cast<std::int32_t>(m_e.calls.size() - 1), static_cast<std::uint8_t>(count));
        }
        m_barrier = static_cast<std::int32_t>(m_e.code.size());
    }

    // if(condition, then, else): only the chosen branch is evaluated.
    void If(const Token& name)
    {
        Expect(u"(");
        Assignment();
        Expect(u",");
        // Indexes are kept because code may move its storage as it grows. For "if(B = 0, 0, A /
        // B)" the conditional jump is instruction 3 and targets 6, where the else branch starts;
        // the jump at 5 targets 9, just past it.
        const std::size_t jumpElse = m_e.code.size();
        Emit(OP_JUMP_IF_FALSE);
        Assignment();
        Expect(u",");
        const std::size_t jumpEnd = m_e.code.size();
        Emit(OP_JUMP);
        m_e.code[jumpElse].arg = static_cast<std::int32_t>(m_e.code.size());
        m_barrier = static_cast<std::int32_t>(m_e.code.size());
        Assignment();
        // This catches a fourth argument. Too few arguments already fail at the commas above, with
        // the message about the expected comma.
        if (!IsOperator(m_token, u")"))
            throw ParseError{u"Function " + Quote(name.text) + u" takes 3 argument(s)", name.position};
        Advance();
        m_e.code[jumpEnd].arg = static_cast<std::int32_t>(m_e.code.size());
        m_barrier = static_cast<std::int32_t>(m_e.code.size());
    }

    Lexer m_lexer;
    Expression& m_e;
    // The second token lets Assignment see the = after a name before it consumes the name.
    Token m_token, m_ahead;
    int m_depth = 0;
    std::int32_t m_barrier = 0;  // instructions before it are never fused (jump targets)
};

// The deepest the stack gets, walking the code in order (both branches of
// a jump leave the same depth).
int StackDepth(const Expression& e)
{
    // For "if(B = 0, 0, A / B)" the depth runs 1, 2, 1, 0, 1, 0, 1, 2, 1: deepest 2, so 3 slots
    // are returned.
    int depth = 0, deepest = 1;
    for (const Instr& i : e.code) {
        switch (i.op) {
        case OP_PUSH_NUMBER:
        case OP_PUSH_TEXT:
        case OP_LOAD: ++depth; break;
        case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: case OP_POW: case OP_CONCAT:
        case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE: case OP_AND: case OP_OR:
        case OP_XOR: case OP_JUMP_IF_FALSE: --depth; break;
        case OP_CALL_OWN:
        // A call replaces its arguments with one result, so a call without arguments deepens the
        // stack by one.
        case OP_CALL_NAMED: depth += 1 - i.count; break;
        case OP_JUMP: --depth; break;  // the else branch pushes its own value
        default: break;
        }
        if (depth > deepest) deepest = depth;
    }
    return deepest + 1;
}

// Reads blank-separated items of the form kind:name. auto declares an assignable variable, variant
// a read-only one. The order fixes the variable indexes, and names differing only in case count as
// duplicates.
void ReadDeclarations(const std::u16string& text, Expression& e)
{
    std::size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && IsSpace(text[p])) ++p;
        if (p >= text.size()) break;
        std::size_t end = p;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        const std::u16string item = text.substr(p, end - p);
        const std::size_t colon = item.find(u':');
        const std::u16string kind = colon == std::u16string::npos ? std::u16string() : item.substr(0, colon);
        const std::u16string name = colon == std::u16string::npos ? item : item.substr(colon + 1);
        const bool assignable = EqualNoCase(kind, u"auto");
        // An item without a colon has an empty kind and is refused here too. The position in these
        // faults counts within the declarations, not within the expression.
        if (!assignable && !EqualNoCase(kind, u"variant"))
            throw ParseError{u"Invalid declaration " + Quote(item), static_cast<int>(p)};
        if (name.empty() || !IsNameStart(name[0]) ||
            std::find_if(name.begin(), name.end(), [](char16_t c) { return !IsNamePart(c); }) != name.end())
            throw ParseError{u"Invalid variable name in declaration " + Quote(item), static_cast<int>(p)};
        for (const std::u16string& known : e.variables)
            if (EqualNoCase(known, name))
                throw ParseError{u"Variable " + Quote(name) + u" declared twice", static_cast<int>(p)};
        e.variables.push_back(name);
        e.assignable.push_back(assignable);
        p = end;
    }
}

}  // namespace

// Returns a handle that the caller owns and must pass to ExprDestroyExpression, or null after a
// fault. The output pointers may each be null, and a null expression is treated as empty text.
HEXPR ExprParseExpression(const char16_t* expression, const char16_t* declarations, int* errorPosition,
                          shr::GString* error, shr::GString* message2)
{
    if (message2) message2->Empty();
    // -1 remains when parsing succeeds or memory runs out; only a ParseError supplies a position.
    if (errorPosition) *errorPosition = -1;
    auto e = std::make_unique<Expression>();
    try {
        ReadDeclarations(declarations ? declarations : u"", *e);
        // A named local, because the lexer refers to this string throughout the parse.
        const std::u16string text = expression ? expression : u"";
        Parser(text, *e).Parse();
        e->maxDepth = StackDepth(*e);
        // The stack is sized once here, from the depth worked out over the finished code.
        e->stack.resize(static_cast<std::size_t>(e->maxDepth));
    } catch (const ParseError& fault) {
        if (error) *error = shr::GString(fault.message);
        if (errorPosition) *errorPosition = fault.position;
        return nullptr;
    } catch (const std::bad_alloc&) {
        if (error) *error = u"Out of memory";
        return nullptr;
    }
    if (error) error->Empty();
    // Until this point the unique_ptr frees the half-built expression on every failure.
    return e.release();
}

// A null handle is allowed, since delete ignores it.
void ExprDestroyExpression(HEXPR expression) { delete expression; }

// The parser does not consult this flag, so changing it needs no new parse.
void ExprSetWildcardCompares(HEXPR expression, bool on)
{
    if (expression) expression->wildcards = on;
}

}  // namespace vtexpr
