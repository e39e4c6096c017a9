#include "core/health/drive_pattern.h"

#include <regex.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace quenwick::DrivePattern {

namespace {

// Bounds that keep an odd pattern from costing more than regcomp would: past them the pattern
// goes to regcomp, which answers the same, only slower.
constexpr std::size_t maxPatternBytes = 16 * 1024;  // the database parser's field bound
constexpr std::size_t maxTextBytes = 256;           // an ATA model is 40 bytes, a firmware 8
constexpr int maxNesting = 32;
constexpr unsigned maxBound = 255;  // the largest {n,m} read here
constexpr std::uint16_t unbounded = 0xFFFF;
constexpr std::size_t maxSteps = 100000;
constexpr int maxDepth = 1000;

bool printable(char c) {
    return c >= 0x20 && c <= 0x7E;
}

// One element of a sequence: a set of bytes, or a group of alternatives, repeated min to max
// times. The texts tried are printable ASCII, so a set needs no more than 128 members.
struct Node {
    bool group = false;
    std::bitset<128> bytes;
    std::uint16_t min = 1;
    std::uint16_t max = 1;
    int next = -1;  // the node after this one in its sequence; -1 ends the sequence
    int firstAlternative = 0;
    int alternatives = 0;
};

struct Program {
    std::vector<Node> nodes;  // nodes[0] is the whole pattern as a group
    std::vector<int> starts;  // each group's alternatives, by their first node
};

// Reads the part of the POSIX extended syntax the drive database uses; anything else (anchors,
// back references, GNU escapes, character classes, empty alternatives, a quantifier without an
// atom) makes the whole pattern unreadable here rather than read one way where regcomp might
// read it another.
class Parser {
  public:
    explicit Parser(std::string_view pattern) : p_(pattern) {}

    std::optional<Program> parse() {
        if (p_.empty() || p_.size() > maxPatternBytes) return std::nullopt;
        program_.nodes.reserve(std::min<std::size_t>(p_.size() + 1, 256));
        program_.nodes.push_back(groupNode());
        if (!alternatives(0, 0) || pos_ != p_.size()) return std::nullopt;
        return std::move(program_);
    }

  private:
    bool more() const { return pos_ < p_.size(); }

    static Node groupNode() {
        Node node;
        node.group = true;
        return node;
    }

    // The alternatives of group `g`, up to its ')' or the end of the pattern.
    bool alternatives(int g, int nesting) {
        if (nesting > maxNesting) return false;
        std::vector<int> firsts;
        while (true) {
            const int first = sequence(nesting);
            if (first < 0) return false;
            firsts.push_back(first);
            if (!more() || p_[pos_] != '|') break;
            ++pos_;
        }
        Node& node = program_.nodes[static_cast<std::size_t>(g)];
        node.firstAlternative = static_cast<int>(program_.starts.size());
        node.alternatives = static_cast<int>(firsts.size());
        program_.starts.insert(program_.starts.end(), firsts.begin(), firsts.end());
        return true;
    }

    // Pieces up to '|', ')' or the end: the first node, or -1 when empty or unreadable.
    int sequence(int nesting) {
        int first = -1;
        int last = -1;
        while (more() && p_[pos_] != '|' && p_[pos_] != ')') {
            const int n = piece(nesting);
            if (n < 0) return -1;
            if (last < 0) {
                first = n;
            } else {
                program_.nodes[static_cast<std::size_t>(last)].next = n;
            }
            last = n;
        }
        return first;
    }

    int piece(int nesting) {
        const int n = static_cast<int>(program_.nodes.size());
        if (p_[pos_] == '(') {
            ++pos_;
            program_.nodes.push_back(groupNode());
            if (!alternatives(n, nesting + 1) || !more() || p_[pos_] != ')') return -1;
            ++pos_;
        } else {
            Node node;
            if (!atom(node.bytes)) return -1;
            program_.nodes.push_back(node);
        }
        if (!more()) return n;
        if (!quantifier(program_.nodes[static_cast<std::size_t>(n)])) return -1;
        // Two quantifiers in a row ("a*?", "a+*") mean different things to different readers.
        if (more() && std::string_view("*+?{").find(p_[pos_]) != std::string_view::npos) return -1;
        return n;
    }

    bool atom(std::bitset<128>& set) {
        const char c = p_[pos_];
        if (c == '.') {
            for (int b = 0x20; b <= 0x7E; ++b) set.set(static_cast<std::size_t>(b));
            ++pos_;
            return true;
        }
        if (c == '[') return bracket(set);
        if (c == '\\') {
            if (pos_ + 1 >= p_.size()) return false;
            const char e = p_[pos_ + 1];
            if (std::string_view("\\^$.[]()|*+?{}").find(e) == std::string_view::npos) return false;
            set.set(static_cast<unsigned char>(e));
            pos_ += 2;
            return true;
        }
        if (!printable(c) || std::string_view("*+?{}^$]").find(c) != std::string_view::npos)
            return false;
        set.set(static_cast<unsigned char>(c));
        ++pos_;
        return true;
    }

    static bool sameKind(char a, char b) {
        const auto kind = [](char c) {
            if (c >= '0' && c <= '9') return 1;
            if (c >= 'A' && c <= 'Z') return 2;
            if (c >= 'a' && c <= 'z') return 3;
            return 0;
        };
        return kind(a) != 0 && kind(a) == kind(b);
    }

    // "[...]" with single characters and ranges within digits, upper or lower case letters; a
    // ']' first and a '-' first or last are members. No classes ("[[:digit:]]"), and no
    // backslash: POSIX reads it as a member where a reader of other dialects sees an escape.
    bool bracket(std::bitset<128>& set) {
        ++pos_;
        bool negate = false;
        if (more() && p_[pos_] == '^') {
            negate = true;
            ++pos_;
        }
        bool first = true;
        while (true) {
            if (!more()) return false;
            const char c = p_[pos_];
            if (c == ']' && !first) {
                ++pos_;
                break;
            }
            if (c == '[' || c == '\\' || !printable(c)) return false;
            const bool rangeFollows =
                pos_ + 2 < p_.size() && p_[pos_ + 1] == '-' && p_[pos_ + 2] != ']';
            if (c == '-' && !first && !(pos_ + 1 < p_.size() && p_[pos_ + 1] == ']')) return false;
            first = false;
            if (rangeFollows) {
                const char d = p_[pos_ + 2];
                if (!sameKind(c, d) || c > d) return false;
                for (char x = c; x <= d; ++x) set.set(static_cast<unsigned char>(x));
                pos_ += 3;
            } else {
                set.set(static_cast<unsigned char>(c));
                ++pos_;
            }
        }
        if (negate) {
            for (int b = 0; b < 128; ++b) set.flip(static_cast<std::size_t>(b));
            for (int b = 0; b < 0x20; ++b) set.reset(static_cast<std::size_t>(b));
            set.reset(0x7F);
        }
        return true;
    }

    bool number(unsigned& out) {
        const std::size_t start = pos_;
        out = 0;
        while (more() && p_[pos_] >= '0' && p_[pos_] <= '9' && pos_ - start < 3) {
            out = out * 10 + static_cast<unsigned>(p_[pos_] - '0');
            ++pos_;
        }
        return pos_ > start && out <= maxBound;
    }

    // None, '*', '+', '?', "{n}", "{n,}" or "{n,m}".
    bool quantifier(Node& node) {
        switch (p_[pos_]) {
            case '*':
                node.min = 0;
                node.max = unbounded;
                break;
            case '+':
                node.max = unbounded;
                break;
            case '?':
                node.min = 0;
                break;
            case '{': {
                ++pos_;
                unsigned low = 0;
                if (!number(low) || !more()) return false;
                unsigned high = low;
                if (p_[pos_] == ',') {
                    ++pos_;
                    if (!more()) return false;
                    if (p_[pos_] == '}') {
                        high = unbounded;
                    } else if (!number(high) || high < low) {
                        return false;
                    }
                }
                if (!more() || p_[pos_] != '}') return false;
                node.min = static_cast<std::uint16_t>(low);
                node.max = static_cast<std::uint16_t>(high);
                break;
            }
            default:
                return true;
        }
        ++pos_;
        return true;
    }

    std::string_view p_;
    std::size_t pos_ = 0;
    Program program_;
};

// A search for any way through the program that ends exactly at the end of the text. Whether
// such a way exists does not depend on which one a POSIX matcher would pick, so trying the ways
// in any order answers as regexec does. Bounded in steps and depth.
class Matcher {
  public:
    Matcher(const Program& program, std::string_view text) : program_(program), text_(text) {}

    std::optional<bool> run() {
        const bool found = from(0, 0, nullptr, 0);
        if (exhausted_) return std::nullopt;
        return found;
    }

  private:
    // A pass through a group under way: which group, which pass, where it began.
    struct Frame {
        int group;
        unsigned pass;
        std::size_t start;
        const Frame* up;
    };

    const Node& node(int n) const { return program_.nodes[static_cast<std::size_t>(n)]; }

    bool spent(int depth) {
        if (++steps_ > maxSteps || depth > maxDepth) exhausted_ = true;
        return exhausted_;
    }

    // Matches from node `n` at `pos`, then whatever the frames say comes after.
    bool from(int n, std::size_t pos, const Frame* frame, int depth) {
        if (spent(depth)) return false;
        if (n < 0) {
            if (frame == nullptr) return pos == text_.size();
            // A pass that took nothing beyond the passes required adds nothing, and would loop.
            if (pos == frame->start && frame->pass > node(frame->group).min) return false;
            return repeat(frame->group, frame->pass, pos, frame->up, depth + 1);
        }
        const Node& here = node(n);
        if (here.group) return repeat(n, 0, pos, frame, depth + 1);
        std::size_t count = 0;
        while (count < here.max && pos + count < text_.size() &&
               here.bytes[static_cast<unsigned char>(text_[pos + count])])
            ++count;
        for (std::size_t taken = count + 1; taken > here.min;) {
            --taken;
            if (from(here.next, pos + taken, frame, depth + 1)) return true;
            if (exhausted_) return false;
        }
        return false;
    }

    // Group `g` has had `passes` passes ending at `pos`: go on after it, or make another pass.
    bool repeat(int g, unsigned passes, std::size_t pos, const Frame* up, int depth) {
        const Node& group = node(g);
        if (passes >= group.min) {
            if (from(group.next, pos, up, depth + 1)) return true;
            if (exhausted_) return false;
        }
        if (passes < group.max) {
            const Frame frame{g, passes + 1, pos, up};
            for (int a = 0; a < group.alternatives; ++a) {
                const int first =
                    program_.starts[static_cast<std::size_t>(group.firstAlternative + a)];
                if (from(first, pos, &frame, depth + 1)) return true;
                if (exhausted_) return false;
            }
        }
        return false;
    }

    const Program& program_;
    std::string_view text_;
    std::size_t steps_ = 0;
    bool exhausted_ = false;
};

// regcomp writes out every repetition: "x+" becomes "xx*" and "x{2,5}" five copies of x, so
// repetitions stacked on one another ("x++++", "((x+)+)+", "(x{9}){9}") grow the automaton
// exponentially, a gigabyte by two dozen '+'; and each repetition of something that may match
// nothing ("(B*)*", "(A?)?") multiplies the time of its closure computation: "(B*)*{23}" or
// fifty "(A*)?" in a row take it seconds to hours. A database file is
// not ours to trust that far: such a pattern, never written by the database (POSIX leaves a
// repeated empty match undefined), is read as one that does not compile, by both matchers alike.
constexpr std::size_t maxExpandedAtoms = 20000;
// Every optional copy ("x?", "x*", the copies past n in "x{n,m}") adds to the closures of all the
// others: 2,000 of them take regcomp a third of a second, 11,000 several seconds.
constexpr std::size_t maxOptionalAtoms = 512;
constexpr std::size_t maxRepeatBound = 255;  // the direct matcher's bound too

// What regcomp is given. The cost is judged on it, not on the pattern alone: an unpaired ')' in
// the pattern closes this group, and what follows it repeats the group.
std::string wrapped(std::string_view pattern) {
    return "^(" + std::string(pattern) + ")$";
}

bool tooCostlyForRegcomp(std::string_view p) {
    static constexpr std::size_t over = maxExpandedAtoms + 1;
    const auto add = [](std::size_t a, std::size_t b) { return std::min(a + b, over); };
    const auto times = [](std::size_t a, std::size_t b) {
        return (b != 0 && a > over / b) ? over : std::min(a * b, over);
    };
    struct Frame {
        std::size_t sum = 0, optionalSum = 0;    // atoms of the group so far, alternatives added
        std::size_t last = 0, optionalLast = 0;  // the newest element's, what a repetition copies
        bool hasLast = false;
        bool lastEmpty = false;  // the newest element may match nothing
        bool beforeLast = true;  // every element of this alternative before it may
        bool anyAlternativeEmpty = false;
        bool sequenceEmpty() const { return beforeLast && (!hasLast || lastEmpty); }
    };
    std::vector<Frame> frames(1);
    const auto atom = [&](std::size_t size, std::size_t optional, bool mayBeEmpty) {
        Frame& f = frames.back();
        f.beforeLast = f.sequenceEmpty();
        f.sum = add(f.sum, size);
        f.optionalSum = add(f.optionalSum, optional);
        f.last = size;
        f.optionalLast = optional;
        f.hasLast = true;
        f.lastEmpty = mayBeEmpty;
    };
    // `copies` of the newest element, `optionalCopies` of them optional. False when the
    // repetition is one regcomp cannot be trusted with.
    const auto repeat = [&](std::size_t copies, std::size_t optionalCopies, bool allowsNone) {
        Frame& f = frames.back();
        if (!f.hasLast) return true;  // nothing to repeat: regcomp refuses the pattern itself
        if (f.lastEmpty) return false;
        const std::size_t grown = times(f.last, copies);
        const std::size_t optionalGrown =
            add(times(f.optionalLast, copies), times(f.last, optionalCopies));
        f.sum = add(f.sum - f.last, grown);
        f.optionalSum = add(f.optionalSum - f.optionalLast, optionalGrown);
        f.last = grown;
        f.optionalLast = optionalGrown;
        f.lastEmpty = allowsNone;
        return true;
    };
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i++];
        bool ok = true;
        if (c == '\\') {
            const char e = i < p.size() ? p[i++] : '\\';
            // GNU's word and buffer anchors match an empty stretch.
            atom(1, 0, e == 'b' || e == 'B' || e == '<' || e == '>' || e == '`' || e == '\'');
        } else if (c == '[') {
            // A bracket expression is one atom; ']' first (after an optional '^') is a member.
            if (i < p.size() && p[i] == '^') ++i;
            if (i < p.size() && p[i] == ']') ++i;
            while (i < p.size() && p[i] != ']') {
                if (p[i] == '[' && i + 1 < p.size() &&
                    (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
                    const char kind = p[i + 1];
                    const std::size_t end = p.find(std::string{kind, ']'}, i + 2);
                    i = end == std::string_view::npos ? p.size() : end + 2;
                } else {
                    ++i;
                }
            }
            if (i < p.size()) ++i;
            atom(1, 0, false);
        } else if (c == '(') {
            frames.emplace_back();
        } else if (c == ')' && frames.size() > 1) {
            const Frame inner = frames.back();
            frames.pop_back();
            atom(add(inner.sum, 1), inner.optionalSum,
                 inner.anyAlternativeEmpty || inner.sequenceEmpty());
        } else if (c == '|') {
            Frame& f = frames.back();
            f.anyAlternativeEmpty = f.anyAlternativeEmpty || f.sequenceEmpty();
            f.last = 0;
            f.optionalLast = 0;
            f.hasLast = false;
            f.lastEmpty = false;
            f.beforeLast = true;
        } else if (c == '^' || c == '$') {
            atom(1, 0, true);
        } else if (c == '+') {
            ok = repeat(2, 1, false);
        } else if (c == '*' || c == '?') {
            ok = repeat(1, 1, true);
        } else if (c == '{') {
            std::size_t j = i, low = 0, high = 0;
            bool lowDigits = false, comma = false, highDigits = false;
            for (; j < p.size() && ((p[j] >= '0' && p[j] <= '9') || p[j] == ','); ++j) {
                const auto digit = static_cast<std::size_t>(p[j] - '0');
                if (p[j] == ',') {
                    if (comma) break;
                    comma = true;
                } else if (!comma) {
                    low = std::min<std::size_t>(low * 10 + digit, 1000000);
                    lowDigits = true;
                } else {
                    high = std::min<std::size_t>(high * 10 + digit, 1000000);
                    highDigits = true;
                }
            }
            if ((lowDigits || highDigits) && j < p.size() && p[j] == '}') {
                i = j + 1;
                if (low > maxRepeatBound || high > maxRepeatBound) return true;
                const bool unbounded = comma && !highDigits;
                const std::size_t most = unbounded ? low + 1 : (comma ? high : low);
                const std::size_t optional = unbounded ? 1 : (most > low ? most - low : 0);
                ok = repeat(std::max<std::size_t>(most, 1), optional, low == 0);
            } else {
                atom(1, 0, false);
            }
        } else {
            atom(1, 0, false);
        }
        if (!ok || frames.back().sum > maxExpandedAtoms ||
            frames.back().optionalSum > maxOptionalAtoms) {
            return true;
        }
    }
    std::size_t total = 0, optional = 0;
    for (const Frame& f : frames) {
        total = add(total, f.sum);
        optional = add(optional, f.optionalSum);
    }
    return total > maxExpandedAtoms || optional > maxOptionalAtoms;
}

}  // namespace

std::optional<bool> matchesWholeDirect(std::string_view pattern, std::string_view text) {
    if (text.size() > maxTextBytes) return std::nullopt;
    for (const char c : text)
        if (!printable(c)) return std::nullopt;
    if (tooCostlyForRegcomp(wrapped(pattern))) return false;
    const auto program = Parser(pattern).parse();
    if (!program) return std::nullopt;
    return Matcher(*program, text).run();
}

bool matchesWholeByRegcomp(std::string_view pattern, std::string_view text) {
    const std::string whole = wrapped(pattern);
    if (tooCostlyForRegcomp(whole)) return false;
    regex_t re;
    if (regcomp(&re, whole.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool match = regexec(&re, std::string(text).c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return match;
}

bool matchesWhole(std::string_view pattern, std::string_view text) {
    if (const auto direct = matchesWholeDirect(pattern, text)) return *direct;
    return matchesWholeByRegcomp(pattern, text);
}

}  // namespace quenwick::DrivePattern
