/*
 * Turns a textual condition such as `year >= 2000 AND name CONTAINS[c] 'love'` into a tree and
 * evaluates that tree against objects that give values by key. The Lexer cuts the whole format
 * into tokens and draws the arguments in, the Parser builds nodes from the tokens by recursive
 * descent, and evaluateNode walks the nodes. Texts are compared in a comparable form that depends
 * on the options; it is prepared once for constants and asked from the object for keys. Finished
 * nodes are shared as const, so substituting variables builds a new tree.
 */
#include "Predicate.h"

#include <QStringView>

#include <cmath>
#include <limits>
#include <variant>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// The tree

namespace {

// An invalid QVariant here is the nil constant.
struct Constant {
    QVariant value;
};
struct KeyPath {
    QString key;
};
// Stands for a value supplied later: substitution turns it into a Constant, and one that is still
// there at evaluation counts as nil.
struct Variable {
    QString name;
};
using Expression = std::variant<Constant, KeyPath, Variable>;

enum class Operator { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains, BeginsWith, EndsWith };

struct Options {
    bool caseInsensitive = false;
    bool diacriticInsensitive = false;
};

} // namespace

// One type serves all kinds. And, Or and Not leave the comparison fields at their defaults, where
// both sides are nil constants, so code that visits the sides of any node finds no key or variable
// in them. A Not node has exactly one child.
struct Predicate::Node {
    enum class Kind { Comparison, And, Or, Not };
    Kind kind = Kind::Comparison;
    // Comparison
    Expression left;
    Operator op = Operator::Equal;
    Options options;
    Expression right;
    // The comparable forms of the sides that are texts given as constants, made once.
    std::optional<QString> comparableLeft;
    // Empty for a key, a variable, a nil or a constant that is not text. It depends on `options`
    // and on the side itself, so prepareConstants must run again after either changes.
    std::optional<QString> comparableRight;
    // And, Or, Not
    std::vector<std::shared_ptr<const Node>> children;
};

using NodePointer = std::shared_ptr<const Predicate::Node>;

namespace {
// Makes the comparable forms of the node's text constants.
void prepareConstants(Predicate::Node& node);
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Reading the format

namespace {

// Which of the fields is filled depends on the kind; the rest keep their defaults.
struct Token {
    enum class Kind { End, LeftParen, RightParen, Word, Symbol, Value, Key, Variable, Options };
    Kind kind = Kind::End;
    QString text; // Word, Symbol, Key, Variable name
    QVariant value; // Value
    Options options; // Options
    // Counted from zero; error messages add one.
    qsizetype position = 0;
};

// Carries a message from any depth of the lexer or parser up to fromFormat, which catches it and
// returns an empty result.
class ParseError {
public:
    QString message;
};

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Holds references to the format and the arguments, so both must outlive it. Arguments are used up
// in the order in which their % specifiers stand in the text.
class Lexer {
public:
    Lexer(const QString& format, const QVariantList& arguments)
        : text_(format)
        , arguments_(arguments)
    {
    }

    // The list ends with exactly one End token. The parser relies on it as a stop mark and reads
    // the list without bounds checks.
    std::vector<Token> tokens()
    {
        std::vector<Token> tokens;
        for (;;) {
            skipSpace();
            Token token = next();
            tokens.push_back(token);
            if (token.kind == Token::Kind::End)
                return tokens;
        }
    }

private:
    [[noreturn]] void fail(const QString& what, qsizetype at) const
    {
        throw ParseError { QStringLiteral("%1 at character %2").arg(what).arg(at + 1) };
    }

    // Past the end this gives a null character, which is neither digit nor letter, so the loops
    // over digits and words stop there without a test of their own.
    QChar peek(qsizetype ahead = 0) const
    {
        const qsizetype at = position_ + ahead;
        return at < text_.size() ? text_.at(at) : QChar();
    }

    void skipSpace()
    {
        while (position_ < text_.size() && text_.at(position_).isSpace())
            ++position_;
    }

    Token make(Token::Kind kind, qsizetype start, QString text = {}) const
    {
        Token token;
        token.kind = kind;
        token.text = std::move(text);
        token.position = start;
        return token;
    }

    Token next()
    {
        const qsizetype start = position_;
        if (position_ >= text_.size())
            return make(Token::Kind::End, start);
        const QChar c = peek();
        if (c == QLatin1Char('('))
            return ++position_, make(Token::Kind::LeftParen, start);
        if (c == QLatin1Char(')'))
            return ++position_, make(Token::Kind::RightParen, start);
        if (c == QLatin1Char('[')) {
            Token token = make(Token::Kind::Options, start);
            token.options = readOptions();
            return token;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            return valueToken(readQuoted(), start);
        // A minus sign or a point starts a number only when a digit follows, so -5 and .5 are
        // numbers while `-x` ends in the error for an unexpected character.
        if (c.isDigit() || (c == QLatin1Char('-') && peek(1).isDigit())
            || (c == QLatin1Char('.') && peek(1).isDigit()))
            return valueToken(readNumber(), start);
        if (c == QLatin1Char('$')) {
            ++position_;
            const QString name = readWord();
            if (name.isEmpty())
                fail(QStringLiteral("Expected a variable name after $"), start);
            return make(Token::Kind::Variable, start, name);
        }
        if (c == QLatin1Char('%'))
            return readArgument(start);
        if (isWordStart(c))
            return make(Token::Kind::Word, start, readWord());
        // Longer symbols stand before their own beginnings. With `<` ahead of `<=`, the text `a <=
        // 3` would give `<` and then a stray `=`.
        for (const char* symbol : { "==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||", "=", "<", ">", "!" }) {
            const QLatin1String candidate(symbol);
            if (QStringView(text_).mid(position_).startsWith(candidate)) {
                position_ += candidate.size();
                return make(Token::Kind::Symbol, start, candidate);
            }
        }
        fail(QStringLiteral("Unexpected character '%1'").arg(c), start);
    }

    Token valueToken(QVariant value, qsizetype start) const
    {
        Token token = make(Token::Kind::Value, start);
        token.value = std::move(value);
        return token;
    }

    // Gives an empty text, and moves nothing, when no word starts here; the reader of $ variables
    // depends on that.
    QString readWord()
    {
        const qsizetype start = position_;
        if (position_ < text_.size() && isWordStart(peek()))
            while (position_ < text_.size() && isWordPart(peek()))
                ++position_;
        return text_.mid(start, position_ - start);
    }

    // Reads `[c]`, `[d]` or both, in any order and in either case; `[]` leaves both options off.
    Options readOptions()
    {
        const qsizetype start = position_++;
        Options options;
        while (position_ < text_.size() && peek() != QLatin1Char(']')) {
            const QChar option = peek().toLower();
            if (option == QLatin1Char('c'))
                options.caseInsensitive = true;
            else if (option == QLatin1Char('d'))
                options.diacriticInsensitive = true;
            else
                fail(QStringLiteral("Unknown comparison option '%1'").arg(peek()), position_);
            ++position_;
        }
        if (position_ >= text_.size())
            fail(QStringLiteral("Unterminated comparison options"), start);
        ++position_;
        return options;
    }

    QString readQuoted()
    {
        const qsizetype start = position_;
        const QChar quote = text_.at(position_++);
        QString value(QLatin1String("")); // '' is an empty text, not a missing one
        while (position_ < text_.size()) {
            QChar c = text_.at(position_++);
            if (c == quote)
                return value;
            // A backslash takes the next character out of the search for the closing quote, so
            // 'it\'s' reads as it's. A backslash at the very end leaves the text unterminated.
            if (c == QLatin1Char('\\')) {
                if (position_ >= text_.size())
                    break;
                c = text_.at(position_++);
                switch (c.unicode()) {
                case 'n': c = QLatin1Char('\n'); break;
                case 't': c = QLatin1Char('\t'); break;
                case 'r': c = QLatin1Char('\r'); break;
                default: break; // \\, \', \" and any other character stand for themselves
                }
            }
            value.append(c);
        }
        fail(QStringLiteral("Unterminated quoted string"), start);
    }

    // Gives a whole number when there is neither fraction nor exponent, and a double otherwise: 12
    // stays an integer, while 1.5e3 becomes the real 1500.
    QVariant readNumber()
    {
        const qsizetype start = position_;
        if (peek() == QLatin1Char('-'))
            ++position_;
        bool isReal = false;
        while (peek().isDigit())
            ++position_;
        // The point is taken only with a digit after it. In `1.` it stays behind and fails as the
        // next token.
        if (peek() == QLatin1Char('.') && peek(1).isDigit()) {
            isReal = true;
            ++position_;
            while (peek().isDigit())
                ++position_;
        }
        if (peek().toLower() == QLatin1Char('e')) {
            // Looks ahead past an optional sign before accepting the exponent. In `2e` no digit
            // follows, so the `e` stays unread and the test below refuses the number.
            qsizetype digits = position_ + 1;
            if (digits < text_.size() && (text_.at(digits) == QLatin1Char('+') || text_.at(digits) == QLatin1Char('-')))
                ++digits;
            if (digits < text_.size() && text_.at(digits).isDigit()) {
                isReal = true;
                position_ = digits;
                while (peek().isDigit())
                    ++position_;
            }
        }
        // Keeps `3abc` from being read as the number 3 followed by a word.
        if (isWordPart(peek()))
            fail(QStringLiteral("Malformed number"), start);
        const QString number = text_.mid(start, position_ - start);
        bool ok = false;
        // Digits too many for 64 bits fall through to the conversion to double:
        // 9223372036854775807 is still an integer, 9223372036854775808 is a real.
        if (!isReal) {
            const qlonglong integer = number.toLongLong(&ok);
            if (ok)
                return integer;
        }
        const double real = number.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("Malformed number"), start);
        return real;
    }

    QVariant takeArgument(qsizetype start)
    {
        if (argumentIndex_ >= arguments_.size())
            fail(QStringLiteral("Too few arguments for the format"), start);
        return arguments_.at(argumentIndex_++);
    }

    // An argument becomes one whole token and its text is never read as format, so quotes,
    // operators or words inside it have no effect on the parse.
    Token readArgument(qsizetype start)
    {
        ++position_; // %
        // Length modifiers are skipped, so %ld, %lld and %qi mean the same as %d and %i.
        while (peek() == QLatin1Char('l') || peek() == QLatin1Char('h') || peek() == QLatin1Char('q'))
            ++position_;
        // A % at the end of the format yields a null character here and ends in the default case.
        const QChar conversion = peek();
        ++position_;
        switch (conversion.unicode()) {
        // Keeps the argument's own type, whereas the numeric and %s specifiers convert it first.
        case '@':
            return valueToken(takeArgument(start), start);
        // Makes a Key token rather than a Word, so a key spelled like a reserved word, such as
        // `in`, can be named this way.
        case 'K': {
            const QString key = takeArgument(start).toString();
            if (key.isEmpty())
                fail(QStringLiteral("Empty key name for %K"), start);
            return make(Token::Kind::Key, start, key);
        }
        case 'd':
        case 'i':
        case 'u':
            return valueToken(takeArgument(start).toLongLong(), start);
        case 'f':
        case 'g':
        case 'e':
            return valueToken(takeArgument(start).toDouble(), start);
        case 's':
            return valueToken(takeArgument(start).toString(), start);
        default:
            fail(QStringLiteral("Unsupported format specifier"), start);
        }
    }

    const QString& text_;
    const QVariantList& arguments_;
    qsizetype position_ = 0;
    qsizetype argumentIndex_ = 0;
};

// Keywords match in any case. Only bare words qualify: a quoted 'and' is a Value and is never
// taken for the operator.
bool isWord(const Token& token, const char* word)
{
    return token.kind == Token::Kind::Word && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const Token& token, const char* symbol)
{
    return token.kind == Token::Kind::Symbol && token.text == QLatin1String(symbol);
}

// Also lists words for which parseOperator has no operator, such as LIKE and BETWEEN, so that they
// are refused as operands instead of being taken for key names.
bool isReservedWord(const Token& token)
{
    for (const char* word : { "AND", "OR", "NOT", "NIL", "NULL", "CONTAINS", "BEGINSWITH", "ENDSWITH", "LIKE",
             "MATCHES", "IN", "BETWEEN", "ANY", "ALL", "SOME", "NONE" })
        if (isWord(token, word))
            return true;
    return false;
}

// Each level of precedence has its own method, from parseOr, which binds loosest, through parseAnd
// to parseNot. So `a == 1 OR b == 2 AND c == 3` becomes an Or of the first comparison and an And
// of the other two.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens)
        : tokens_(std::move(tokens))
    {
    }

    NodePointer parse()
    {
        // parseOr stops at the first token it cannot use. Without the test for End, `a == 1 b`
        // would pass as `a == 1`.
        NodePointer root = parseOr();
        if (current().kind != Token::Kind::End)
            fail(QStringLiteral("Unexpected text after the end of the predicate"));
        return root;
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        throw ParseError { QStringLiteral("%1 at character %2").arg(what).arg(current().position + 1) };
    }

    // The index stays in range because advance is called only after the current token was seen to
    // be of another kind than End.
    const Token& current() const { return tokens_[index_]; }
    const Token& advance() { return tokens_[index_++]; }

    NodePointer compound(Predicate::Node::Kind kind, std::vector<NodePointer> children) const
    {
        auto node = std::make_shared<Predicate::Node>();
        node->kind = kind;
        node->children = std::move(children);
        return node;
    }

    NodePointer parseOr()
    {
        std::vector<NodePointer> terms { parseAnd() };
        while (isWord(current(), "OR") || isSymbol(current(), "||")) {
            advance();
            terms.push_back(parseAnd());
        }
        // A lone term is returned as it is, without a wrapper. `a == 1 OR b == 2 OR c == 3` gives
        // one Or with three children, not a nested pair.
        return terms.size() == 1 ? terms.front() : compound(Predicate::Node::Kind::Or, std::move(terms));
    }

    NodePointer parseAnd()
    {
        std::vector<NodePointer> terms { parseNot() };
        while (isWord(current(), "AND") || isSymbol(current(), "&&")) {
            advance();
            terms.push_back(parseNot());
        }
        return terms.size() == 1 ? terms.front() : compound(Predicate::Node::Kind::And, std::move(terms));
    }

    NodePointer parseNot()
    {
        // Recurses into itself and not into parseAnd, so NOT covers just the next term: `NOT a ==
        // 1 AND b == 2` negates the first comparison only.
        if (isWord(current(), "NOT") || isSymbol(current(), "!")) {
            advance();
            return compound(Predicate::Node::Kind::Not, { parseNot() });
        }
        // Parentheses group whole conditions, not operands: in `(a) == 1` the parser looks for an
        // operator after `a` and fails at the closing parenthesis.
        if (current().kind == Token::Kind::LeftParen) {
            advance();
            NodePointer inner = parseOr();
            if (current().kind != Token::Kind::RightParen)
                fail(QStringLiteral("Expected ')'"));
            advance();
            return inner;
        }
        return parseComparison();
    }

    NodePointer parseComparison()
    {
        auto node = std::make_shared<Predicate::Node>();
        node->left = parseExpression();
        node->op = parseOperator();
        // The options stand directly after the operator, as in `name ==[cd] 'x'`. They are
        // accepted after each operator but matter only where texts are compared.
        if (current().kind == Token::Kind::Options)
            node->options = advance().options;
        node->right = parseExpression();
        // Must come last, since it reads both the options and the two sides.
        prepareConstants(*node);
        return node;
    }

    Expression parseExpression()
    {
        // The reference stays valid across advance, which moves the index and leaves the list
        // alone.
        const Token& token = current();
        switch (token.kind) {
        case Token::Kind::Value:
            return Constant { advance().value };
        case Token::Kind::Key:
            return KeyPath { advance().text };
        case Token::Kind::Variable:
            return Variable { advance().text };
        case Token::Kind::Word:
            if (isWord(token, "NIL") || isWord(token, "NULL")) {
                advance();
                return Constant {};
            }
            if (isReservedWord(token))
                fail(QStringLiteral("Expected a value or key, found '%1'").arg(token.text));
            // Any other bare word is a key, so a text constant needs quotes: `name == love`
            // compares two keys.
            return KeyPath { advance().text };
        case Token::Kind::End:
            fail(QStringLiteral("Unexpected end of the predicate"));
        default:
            fail(QStringLiteral("Expected a value or key"));
        }
    }

    Operator parseOperator()
    {
        static const std::pair<const char*, Operator> symbols[] = {
            { "==", Operator::Equal }, { "=", Operator::Equal }, { "!=", Operator::NotEqual },
            { "<>", Operator::NotEqual }, { "<", Operator::Less }, { "<=", Operator::LessOrEqual },
            { "=<", Operator::LessOrEqual }, { ">", Operator::Greater }, { ">=", Operator::GreaterOrEqual },
            { "=>", Operator::GreaterOrEqual },
        };
        static const std::pair<const char*, Operator> words[] = {
            { "CONTAINS", Operator::Contains },
            { "BEGINSWITH", Operator::BeginsWith },
            { "ENDSWITH", Operator::EndsWith },
        };
        // Symbols are compared whole here, so the order of this table does not matter, unlike that
        // of the lexer's list.
        for (const auto& [symbol, op] : symbols)
            if (isSymbol(current(), symbol))
                return advance(), op;
        for (const auto& [word, op] : words)
            if (isWord(current(), word))
                return advance(), op;
        fail(QStringLiteral("Expected a comparison operator"));
    }

    std::vector<Token> tokens_;
    size_t index_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Evaluating

bool isNil(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // In Qt 6 isNull does not look inside a QString, so a null text needs its own test. An empty
    // text is not nil.
    return value.metaType().id() == QMetaType::QString && value.toString().isNull();
}

bool isText(const QVariant& value) { return value.metaType().id() == QMetaType::QString; }

// True for values that fit a signed 64-bit integer without loss. Booleans are among them, so true
// equals 1.
bool isIntegral(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return true;
    case QMetaType::ULongLong:
        // An unsigned value above the signed range would turn negative in toLongLong; it still
        // counts as a number and is compared as a double.
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}

bool isNumber(const QVariant& value)
{
    const int type = value.metaType().id();
    return isIntegral(value) || type == QMetaType::ULongLong || type == QMetaType::Double
        || type == QMetaType::Float;
}

// -1, 0, 1, or nullopt when the two cannot be ordered.
std::optional<int> compareNumbers(const QVariant& left, const QVariant& right)
{
    // Whole numbers are not sent through double, which is exact only up to 2^53: 9007199254740993
    // and 9007199254740992 would come out equal.
    if (isIntegral(left) && isIntegral(right)) {
        const qlonglong a = left.toLongLong(), b = right.toLongLong();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    const double a = left.toDouble(), b = right.toDouble();
    // NaN has no order, so with it `==` and the four ordering operators are false and `!=` is
    // true.
    if (std::isnan(a) || std::isnan(b))
        return std::nullopt;
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool isCombiningMark(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

bool isAscii(QStringView text)
{
    for (QChar character : text)
        if (character.unicode() >= 0x80)
            return false;
    return true;
}

// The text without its combining marks, from its decomposed form.
QString withoutCombiningMarks(const QString& text)
{
    // Decomposing splits é into e and a separate accent; the loop then drops the accent and keeps
    // the e.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar unit = decomposed.at(i);
        // Characters beyond 16 bits take two units, and their category can be looked up only from
        // the joined code point. An unpaired half is looked up as it stands.
        const bool pair = unit.isHighSurrogate() && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(unit, decomposed.at(i + 1)) : unit.unicode();
        if (!isCombiningMark(codePoint)) {
            bare.append(unit);
            if (pair)
                bare.append(decomposed.at(i + 1));
        }
        // Steps over the low half, which was handled together with the high one.
        i += pair ? 1 : 0;
    }
    return bare;
}

// Composed and decomposed spellings of a text compare the same; without [d] a base letter does not
// match the same letter with a mark, so texts are compared composed. A text of ASCII letters is its own
// composed and decomposed form, and folds to lower case.
QString comparable(const QString& text, Options options)
{
    // Saves the normalization for plain texts; the result is the same as on the long way.
    if (isAscii(text))
        return options.caseInsensitive ? text.toLower() : text;
    if (!options.diacriticInsensitive) {
        const QString composed = text.normalized(QString::NormalizationForm_C);
        // Composed again after folding, so that foldings which differ only in composition still
        // match.
        return options.caseInsensitive ? composed.toCaseFolded().normalized(QString::NormalizationForm_C) : composed;
    }
    // For "Émile", [d] gives "Emile" and [cd] gives "emile", while [c] alone keeps the accent and
    // gives "émile".
    const QString bare = withoutCombiningMarks(text);
    return options.caseInsensitive ? bare.toCaseFolded() : bare;
}

// The options are template arguments because a derivation receives nothing but the value. Values
// that are not texts pass through unchanged; textIn later turns them away and the comparison takes
// the general route.
template<bool caseInsensitive, bool diacriticInsensitive>
QVariant comparableValue(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QString)
        return value;
    return comparable(value.toString(), Options {caseInsensitive, diacriticInsensitive});
}

// Overwrites both forms, so on a copied node nothing is left from the sides it had before.
void prepareConstants(Predicate::Node& node)
{
    auto prepared = [&](const Expression& side) -> std::optional<QString> {
        const auto* constant = std::get_if<Constant>(&side);
        if (!constant || !isText(constant->value) || isNil(constant->value))
            return std::nullopt;
        return comparable(constant->value.toString(), node.options);
    };
    node.comparableLeft = prepared(node.left);
    node.comparableRight = prepared(node.right);
}

// One derivation per set of options, so that an object keeps each form apart.
KeyValueCoding::Derivation comparableDerivation(Options options)
{
    // Each combination is a separate function, so its address tells the forms apart.
    if (options.caseInsensitive)
        return options.diacriticInsensitive ? &comparableValue<true, true> : &comparableValue<true, false>;
    return options.diacriticInsensitive ? &comparableValue<false, true> : &comparableValue<false, false>;
}

// Nil equals only nil.
bool compareEqual(const QVariant& left, const QVariant& right, Options options)
{
    if (isNil(left) || isNil(right))
        return isNil(left) && isNil(right);
    // An empty result from compareNumbers does not equal 0, which makes NaN unequal to everything.
    if (isNumber(left) && isNumber(right))
        return compareNumbers(left, right) == 0;
    if (isText(left) && isText(right))
        return comparable(left.toString(), options) == comparable(right.toString(), options);
    // Nothing is converted between kinds: the text '5' does not equal the number 5.
    return left.metaType() == right.metaType() && left == right;
}

// Nil is never ordered, not even against nil, so `year < 2000` and `year >= 2000` are both false
// for an object without a year.
std::optional<int> compareOrder(const QVariant& left, const QVariant& right, Options options)
{
    if (isNil(left) || isNil(right))
        return std::nullopt;
    if (isNumber(left) && isNumber(right))
        return compareNumbers(left, right);
    if (isText(left) && isText(right)) {
        const int order = comparable(left.toString(), options).compare(comparable(right.toString(), options));
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    if (left.metaType() != right.metaType())
        return std::nullopt;
    const QPartialOrdering order = QVariant::compare(left, right);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    // Types that QVariant cannot order give Unordered, which ends as an empty result.
    if (order == QPartialOrdering::Equivalent)
        return 0;
    return std::nullopt;
}

// Both sides must be texts; with anything else, lists included, the answer is false.
bool compareText(const QVariant& left, const QVariant& right, Operator op, Options options)
{
    if (!isText(left) || !isText(right) || isNil(left) || isNil(right))
        return false;
    const QString text = comparable(left.toString(), options);
    const QString part = comparable(right.toString(), options);
    switch (op) {
    case Operator::Contains: return text.contains(part);
    case Operator::BeginsWith: return text.startsWith(part);
    default: return text.endsWith(part);
    }
}

// `!=` is the exact opposite of `==`, so `name != 'x'` is true when the name is nil. The other
// operators are false when the sides cannot be compared.
bool compare(const QVariant& left, Operator op, const QVariant& right, Options options)
{
    switch (op) {
    case Operator::Equal: return compareEqual(left, right, options);
    case Operator::NotEqual: return !compareEqual(left, right, options);
    case Operator::Contains:
    case Operator::BeginsWith:
    case Operator::EndsWith: return compareText(left, right, op, options);
    default: break;
    }
    const std::optional<int> order = compareOrder(left, right, options);
    if (!order)
        return false;
    // Equality and the text operators have returned above, so the default stands for
    // GreaterOrEqual alone.
    switch (op) {
    case Operator::Less: return *order < 0;
    case Operator::LessOrEqual: return *order <= 0;
    case Operator::Greater: return *order > 0;
    default: return *order >= 0;
    }
}

QVariant valueOf(const Expression& expression, const KeyValueCoding& object)
{
    if (const auto* constant = std::get_if<Constant>(&expression))
        return constant->value;
    if (const auto* keyPath = std::get_if<KeyPath>(&expression))
        return object.valueForKey(keyPath->key);
    // The invalid value counts as nil, so `name == $x` holds for an object whose name is nil.
    return {}; // an unsubstituted variable
}

// Two texts already in comparable form.
bool compareComparableTexts(QStringView left, Operator op, QStringView right)
{
    // An empty right side is contained in, begins and ends every text, so `name CONTAINS ''` holds
    // for each name that is not nil.
    switch (op) {
    case Operator::Equal: return left == right;
    case Operator::NotEqual: return left != right;
    case Operator::Contains: return left.contains(right);
    case Operator::BeginsWith: return left.startsWith(right);
    case Operator::EndsWith: return left.endsWith(right);
    default: break;
    }
    // Orders by character codes, not by the rules of a language: without [c], "Zebra" comes before
    // "apple".
    const int order = left.compare(right);
    switch (op) {
    case Operator::Less: return order < 0;
    case Operator::LessOrEqual: return order <= 0;
    case Operator::Greater: return order > 0;
    default: return order >= 0;
    }
}

// The text a value holds, viewed in place; none for another kind of value or a null text.
const QString* textIn(const QVariant& value)
{
    if (value.metaType().id() != QMetaType::QString)
        return nullptr;
    // Points into the variant itself, so the result may be used only while that variant lives
    // unchanged.
    const auto* text = static_cast<const QString*>(value.constData());
    return text->isNull() ? nullptr : text;
}

// The comparable form of a side whose value is a text: made once for a constant, kept by the object for
// a key (until the value changes), or made now.
QString comparableSide(const Expression& side, const std::optional<QString>& prepared, const QVariant& value,
    const KeyValueCoding& object, Options options)
{
    if (prepared)
        return *prepared;
    // Falls through to the last line when the object keeps no derived value for the key or the
    // kept one is not a text.
    if (const auto* keyPath = std::get_if<KeyPath>(&side))
        if (const QVariant* kept = object.keptDerivedValueForKey(keyPath->key, comparableDerivation(options)))
            if (const QString* text = textIn(*kept))
                return *text;
    return comparable(value.toString(), options);
}

// Tries the kept and prepared forms first. Failing that, it fetches both values and sends two
// non-nil texts to the text comparison and everything else to compare, where the rules for nil,
// numbers and mixed kinds apply.
bool evaluateComparison(const Predicate::Node& node, const KeyValueCoding& object)
{
    // A key's text against a text constant (the library search, for every song on every key): both
    // comparable forms are at hand, and nothing is copied.
    if (const auto* keyPath = std::get_if<KeyPath>(&node.left); keyPath && node.comparableRight)
        if (const QVariant* kept = object.keptDerivedValueForKey(keyPath->key, comparableDerivation(node.options)))
            if (const QString* text = textIn(*kept))
                return compareComparableTexts(*text, node.op, *node.comparableRight);
    const QVariant left = valueOf(node.left, object);
    const QVariant right = valueOf(node.right, object);
    if (!isText(left) || !isText(right) || isNil(left) || isNil(right))
        return compare(left, node.op, right, node.options);
    return compareComparableTexts(comparableSide(node.left, node.comparableLeft, left, object, node.options), node.op,
        comparableSide(node.right, node.comparableRight, right, object, node.options));
}

// And and Or stop at the first child that settles the result, in the order written, so later keys
// may not be read at all.
bool evaluateNode(const Predicate::Node& node, const KeyValueCoding& object)
{
    using Kind = Predicate::Node::Kind;
    switch (node.kind) {
    case Kind::Comparison:
        return evaluateComparison(node, object);
    case Kind::And:
        for (const auto& child : node.children)
            if (!evaluateNode(*child, object))
                return false;
        return true;
    case Kind::Or:
        for (const auto& child : node.children)
            if (evaluateNode(*child, object))
                return true;
        return false;
    case Kind::Not:
        // Negates the finished result, so `NOT year < 2000` is true for an object without a year,
        // although `year >= 2000` is false for it.
        return !evaluateNode(*node.children.front(), object);
    }
    return false;
}

// A variable without an entry stays a variable, so a later substitution can still fill it.
Expression substituted(const Expression& expression, const QVariantMap& variables)
{
    if (const auto* variable = std::get_if<Variable>(&expression)) {
        const auto found = variables.constFind(variable->name);
        if (found != variables.constEnd())
            return Constant { *found };
    }
    return expression;
}

// Copies the whole tree, even branches without variables, and leaves the original untouched.
NodePointer substitutedNode(const NodePointer& node, const QVariantMap& variables)
{
    auto copy = std::make_shared<Predicate::Node>(*node);
    copy->left = substituted(node->left, variables);
    copy->right = substituted(node->right, variables);
    // A text that has just replaced a variable needs its comparable form; otherwise it would be
    // made anew at each evaluation.
    prepareConstants(*copy);
    // The copied list still points to the original's children until each pointer is replaced here.
    for (auto& child : copy->children)
        child = substitutedNode(child, variables);
    return copy;
}

// Visits both sides of each node at any depth; a key used several times ends up in the set once.
void addKeys(const Predicate::Node& node, QSet<QString>& keys)
{
    for (const Expression* side : {&node.left, &node.right})
        if (const auto* keyPath = std::get_if<KeyPath>(side))
            keys.insert(keyPath->key);
    for (const auto& child : node.children)
        addKeys(*child, keys);
}

} // namespace

std::optional<Predicate> Predicate::fromFormat(const QString& format, const QVariantList& arguments, QString* error)
{
    try {
        Lexer lexer(format, arguments);
        // All tokens are read before parsing starts, so a bad character late in the format is
        // reported ahead of a misplaced word near its beginning.
        return Predicate(Parser(lexer.tokens()).parse());
    } catch (const ParseError& parseError) {
        // `error` may be null, and it is left as it was when the format is accepted.
        if (error)
            *error = parseError.message;
        return std::nullopt;
    }
}

Predicate Predicate::withSubstitutionVariables(const QVariantMap& variables) const
{
    // Names in `variables` that the predicate does not use are ignored.
    return Predicate(substitutedNode(root_, variables));
}

bool Predicate::evaluate(const KeyValueCoding& object) const
{
    return evaluateNode(*root_, object);
}

// Variables contribute nothing, and %K arguments appear under the name they were given.
QSet<QString> Predicate::keys() const
{
    QSet<QString> keys;
    addKeys(*root_, keys);
    return keys;
}
