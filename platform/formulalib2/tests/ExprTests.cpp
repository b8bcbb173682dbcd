// The expression library on its own: parsing faults, evaluation over
// declared values, registered functions and their error codes, wildcards.
#include <formulalib2/Expr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace vtexpr;

namespace {

// A defined number; a default ValueDef stands for a variable without a value in the tests below.
ValueDef Number(double x)
{
    ValueDef v;
    v.kind = OPTYPE_NUMBER;
    v.defined = true;
    v.number = x;
    return v;
}

ValueDef Text(const char16_t* t)
{
    ValueDef v;
    v.kind = OPTYPE_STRING;
    v.defined = true;
    v.text = t;
    return v;
}

// Owns the handle for one test case and frees it on leaving the scope, also when parsing failed
// and the handle is null. With the default declarations, the values array must be ordered _dest,
// A, B.
struct Parsed {
    HEXPR e = nullptr;
    shr::GString error;
    explicit Parsed(const std::u16string& text, const char16_t* declarations = u"auto:_dest variant:A variant:B")
    {
        e = ExprParseExpression(text.c_str(), declarations, nullptr, &error, nullptr);
        // Wildcards are on for every expression parsed here, so = in the cases below treats * and
        // ? in a text as patterns.
        if (e) ExprSetWildcardCompares(e, true);
    }
    ~Parsed() { ExprDestroyExpression(e); }
};

TEST(Expr, ParseFaultsGiveAMessageAndNoHandle)
{
    // The rows cover the lexer, the grammar, the argument count and the declarations. The two rows
    // of 5000 repeated characters check that the nesting limit stops the recursion, for
    // parentheses and for signs.
    const struct {
        std::u16string text;
        const char16_t* declarations;
        const char16_t* message;
    } cases[] = {
        {u"_dest = \"abc", u"auto:_dest", u"Text without its closing quotation mark"},
        {u"_dest = Q + 1", u"auto:_dest", u"Unknown variable 'Q'"},
        {u"_dest = (1", u"auto:_dest", u"Expected ')' but found end of the expression"},
        {u"_dest = 1 $ 2", u"auto:_dest", u"Unexpected character '$'"},
        {u"_dest = sqrt(1, 2)", u"auto:_dest", u"Function 'sqrt' takes 1 argument(s)"},
        {u"_dest = and 1", u"auto:_dest", u"Missing operand before 'and'"},
        {u"_dest = 1", u"auto:_dest number:A", u"Invalid declaration 'number:A'"},
        {u"_dest = 1", u"auto:_dest variant:_dest", u"Variable '_dest' declared twice"},
        {u"", u"auto:_dest", u"Unexpected end of the expression"},
        {u"_dest = " + std::u16string(5000, u'(') + u"1" + std::u16string(5000, u')'), u"auto:_dest",
         u"Expression nested too deeply"},
        {u"_dest = " + std::u16string(5000, u'-') + u"1", u"auto:_dest", u"Expression nested too deeply"},
    };
    for (const auto& c : cases) {
        // The trace is cut to 40 characters so that the long nesting rows stay readable in a
        // failure report.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.begin() + std::min<std::size_t>(c.text.size(), 40)));
        Parsed p(c.text, c.declarations);
        EXPECT_EQ(p.e, nullptr);
        EXPECT_EQ(p.error, c.message);
    }
}

TEST(Expr, EvaluatesOverTheDeclaredValues)
{
    // -2 ^ 2 gives -4 because the power binds first, and 2 ^ 3 ^ 2 is 2 ^ 9, or 512. "gr?y" does
    // not match "green", as ? stands for one character and the text has five. mid counts from 1:
    // "bcd" joined with the length 6 gives "bcd6".
    const struct {
        const char16_t* text;
        ValueDef a, b;
        double number;
        // Null marks a row whose result is a number; otherwise this text is expected and number is
        // ignored.
        const char16_t* text_result;
    } cases[] = {
        {u"_dest = A + B * 2", Number(1), Number(3), 7, nullptr},
        {u"_dest = -2 ^ 2", Number(0), Number(0), -4, nullptr},
        {u"_dest = 2 ^ 3 ^ 2", Number(0), Number(0), 512, nullptr},
        {u"_dest = a + b", Number(1), Number(2), 3, nullptr},  // names ignore case
        {u"_dest = A + B", Text(u"ab"), Text(u"cd"), 0, u"abcd"},
        {u"_dest = A & B", Text(u"x"), Number(2.5), 0, u"x2.5"},
        {u"_dest = A = \"gr*y\"", Text(u"GREY"), Number(0), 1, nullptr},
        {u"_dest = A = \"gr?y\"", Text(u"green"), Number(0), 0, nullptr},
        {u"_dest = A > 1 AND NOT B", Number(2), Number(0), 1, nullptr},
        {u"_dest = A xor B", Number(1), Number(1), 0, nullptr},
        {u"_dest = if(B = 0, 0, A / B)", Number(1), Number(0), 0, nullptr},
        {u"_dest = mid(A, 2, 3) & len(A)", Text(u"abcdef"), Number(0), 0, u"bcd6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        Parsed p(c.text);
        ASSERT_NE(p.e, nullptr) << std::string(p.error.str().begin(), p.error.str().end());
        // _dest comes first and stays without a value; the rows write to it and do not read it.
        ValueDef values[3] = {ValueDef(), c.a, c.b};
        ValueDef result;
        // Starts at -1, so the check for 0 shows that a successful evaluation writes the code.
        int code = -1;
        ASSERT_TRUE(ExprEvalExpression(p.e, values, &result, &code));
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(result.defined);
        if (c.text_result) {
            EXPECT_EQ(result.kind, OPTYPE_STRING);
            EXPECT_EQ(result.text, c.text_result);
        } else {
            EXPECT_EQ(result.kind, OPTYPE_NUMBER);
            EXPECT_DOUBLE_EQ(result.number, c.number);
        }
    }
}

TEST(Expr, EvaluationFaultsKeepTheirCodeAndMessage)
{
    // All these rows must parse; the fault appears only when they run. "A / 0" and "A * 2" also
    // reach the instructions with a built-in number, so their checks and the '*' in the message
    // are tested there too.
    const struct {
        const char16_t* text;
        ValueDef a;
        int code;
        const char16_t* message;
    } cases[] = {
        {u"_dest", Number(1), EXPR_ERR_UNDEFINED, u"Variable '_dest' has no value"},
        {u"_dest = A / 0", Number(1), EXPR_ERR_DIVIDE_BY_ZERO, u"MATH ERROR: Division by zero"},
        {u"_dest = A * 2", Text(u"x"), EXPR_ERR_TYPE, u"Type mismatch: text used as a number with '*'"},
        {u"_dest = sqrt(A)", Number(-1), EXPR_ERR_DOMAIN, u"MATH ERROR: Invalid argument"},
        {u"_dest = A ^ 10000", Number(10), EXPR_ERR_OVERFLOW, u"MATH ERROR: Overflow"},
        {u"_dest = nosuch(A)", Number(1), EXPR_ERR_UNKNOWN_FUNCTION, u"Unknown function 'nosuch'"},
        {u"_dest = A", ValueDef(), EXPR_ERR_UNDEFINED, u"Variable 'A' has no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        Parsed p(c.text);
        ASSERT_NE(p.e, nullptr);
        ValueDef values[3] = {ValueDef(), c.a, Number(0)};
        ValueDef result;
        int code = 0;
        EXPECT_FALSE(ExprEvalExpression(p.e, values, &result, &code));
        EXPECT_EQ(code, c.code);
        shr::GString message;
        // The code and message must remain readable from the expression after the failed
        // evaluation has returned.
        EXPECT_EQ(ExprGetEvalError(p.e, &message), c.code);
        EXPECT_EQ(message, c.message);
    }
}

// A callback that returns 0 for success and any other value as an error code. A negative argument
// returns the int behind context, which shows that the context pointer arrives; 77 would reveal a
// wrong argument count.
int Twice(int count, ValueDef** args, const int*, ValueDef* result, int, void* context)
{
    if (count != 1) return 77;
    if (args[0]->number < 0) return *static_cast<int*>(context);
    result->kind = OPTYPE_NUMBER;
    result->defined = true;
    result->number = args[0]->number * 2;
    return 0;
}

TEST(Expr, RegisteredFunctionsAreBoundWhenCalledAndPassOnTheirCode)
{
    const int types[] = {OPTYPE_NUMBER};
    // Registration passes the address of this local, so it has to live through the evaluations
    // below.
    int failure = 4242;
    Parsed p(u"_dest = twice_it(A) + 1");  // parsed before the function exists
    ASSERT_NE(p.e, nullptr);
    ValueDef values[3] = {ValueDef(), Number(5), Number(0)};
    ValueDef result;
    int code = 0;
    EXPECT_FALSE(ExprEvalExpression(p.e, values, &result, &code));
    EXPECT_EQ(code, EXPR_ERR_UNKNOWN_FUNCTION);

    ASSERT_TRUE(ExprRegisterFunction(u"TWICE_IT", 1, types, OPTYPE_NUMBER, &Twice, &failure));
    // The same handle that failed above now succeeds without a new parse, and the name is found
    // despite its different case. With A at 5 the result is 5 * 2 + 1 = 11.
    ASSERT_TRUE(ExprEvalExpression(p.e, values, &result, &code));
    EXPECT_EQ(result.number, 11);
    values[1] = Number(-1);
    EXPECT_FALSE(ExprEvalExpression(p.e, values, &result, &code));
    EXPECT_EQ(code, 4242);
    // Twice does not look at the kind of its argument, so the type error has to come from the
    // check against the registered types.
    values[1] = Text(u"x");
    EXPECT_FALSE(ExprEvalExpression(p.e, values, &result, &code));
    EXPECT_EQ(code, EXPR_ERR_TYPE);

    // The name of an own function cannot be taken over, and 21 arguments exceed the limit of 20.
    // types holds a single entry, so the second call must be refused before 21 types are read.
    EXPECT_FALSE(ExprRegisterFunction(u"sqrt", 1, types, OPTYPE_NUMBER, &Twice, nullptr));
    EXPECT_FALSE(ExprRegisterFunction(u"many", 21, types, OPTYPE_NUMBER, &Twice, nullptr));
}

// Counts its calls through context and requires each listed function to have a description that is
// not empty.
void CountNamed(void* context, const char16_t* name, int, const int*, int, const char16_t* description)
{
    EXPECT_NE(*description, u'\0') << std::string(name, name + std::char_traits<char16_t>::length(name));
    ++*static_cast<int*>(context);
}

TEST(Expr, OwnFunctionsAreEnumerable)
{
    // Without a callback the call only returns the number of functions, which must agree with the
    // number of callbacks made in the second call.
    const int count = ExprEnumFunctions(nullptr, nullptr);
    int seen = 0;
    EXPECT_EQ(ExprEnumFunctions(&CountNamed, &seen), count);
    EXPECT_EQ(seen, count);
}

}  // namespace
