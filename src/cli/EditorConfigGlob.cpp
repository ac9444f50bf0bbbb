// The glob is read left to right the way libeditorconfig reads it (same brace pairing, the same
// `{single}` and `{num1..num2}` cases, `/**/` standing for one or more folders) and turned into
// steps of a backtracking-free automaton: bytes, byte sets, preferred and second-choice splits,
// jumps, and the start and end of each number range's text. A match runs all live states in
// order of preference over the path once (one pass, no recursion, each state kept once per
// position), so the states that reach the end first are those a backtracking reader would have
// found first; that match's numbers are then checked against their ranges, as libeditorconfig
// does, and the glob matches only if they fit.
#include "cli/EditorConfigGlob.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <utility>

namespace cli {

namespace {

constexpr std::uint32_t kUnset = UINT32_MAX;
// More nested groups than this and libeditorconfig cannot compile the glob.
constexpr std::size_t kDeepestNesting = 250;
// Each state carries where its number ranges began and ended; beyond this many ranges a glob is
// left unmatched rather than let a match cost grow with their count.
constexpr std::size_t kMostRanges = 16;

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// libeditorconfig reads its numbers with atoi: optional sign, digits, saturated to a long, then
// narrowed to an int.
int NumberAt(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long value = 0;
    bool saturated = false;
    for (; at < text.size() && Digit(text[at]); ++at) {
        const int digit = text[at] - '0';
        if (!saturated && value > (LLONG_MAX - digit) / 10)
            saturated = true;
        if (!saturated)
            value = value * 10 + digit;
    }
    if (saturated)
        value = negative ? LLONG_MIN : LLONG_MAX;
    else if (negative)
        value = -value;
    return static_cast<int>(static_cast<long>(value));
}

// `{` ... `}` spelling `{[+-]digits..[+-]digits}` exactly.
bool NumberRange(std::string_view braces) {
    std::size_t at = 1;
    const auto number = [&] {
        if (at < braces.size() && (braces[at] == '+' || braces[at] == '-'))
            ++at;
        const std::size_t first = at;
        while (at < braces.size() && Digit(braces[at]))
            ++at;
        return at > first;
    };
    if (braces.size() < 2 || braces.front() != '{' || braces.back() != '}' || !number())
        return false;
    if (braces.compare(at, 2, "..") != 0)
        return false;
    at += 2;
    return number() && at + 1 == braces.size();
}

}  // namespace

class EditorConfigGlobBuilder {
  public:
    explicit EditorConfigGlobBuilder(EditorConfigGlob& glob) : glob_(glob) {}

    void Build(std::string pattern) {
        Emit(Step::Fail);  // step 0: where a group's last alternative's second choice leads
        const bool paired = BracesPaired(pattern);
        for (std::size_t c = 0; c < pattern.size() && usable_; ++c) {
            const char now = pattern[c];
            switch (now) {
                case '\\':
                    if (c + 1 < pattern.size())
                        ++c;
                    Byte(pattern[c]);
                    break;
                case '?':
                    Set(AllBut('/'));
                    break;
                case '*':
                    if (c + 1 < pattern.size() && pattern[c + 1] == '*') {
                        ++c;
                        Repeat(AllBut('\n'));  // `**` reads as `.*`: any byte but a line feed
                    } else {
                        Repeat(AllBut('/'));
                    }
                    break;
                case '[':
                    c = Bracket(pattern, c);
                    break;
                case '{':
                    if (!paired) {
                        Byte(now);
                    } else {
                        c = OpenBrace(pattern, c);
                    }
                    break;
                case '}':
                    if (!paired) {
                        Byte(now);
                    } else {
                        CloseGroup();
                    }
                    break;
                case ',':
                    if (open_.empty()) {
                        Byte(now);
                    } else {
                        Alternative();
                    }
                    break;
                case '/':
                    if (pattern.compare(c, 4, "/**/") == 0) {
                        // One folder separator or a run of folders: `(/|/.*/)`, a captured group.
                        const std::uint32_t group = OpenCapture();
                        OpenGroup();
                        Byte('/');
                        Alternative();
                        Byte('/');
                        Repeat(AllBut('\n'));
                        Byte('/');
                        CloseGroup();
                        CloseCapture(group);
                        c += 3;
                    } else {
                        Byte(now);
                    }
                    break;
                default:
                    Byte(now);
            }
        }
        if (!open_.empty() || glob_.ranges_.size() > kMostRanges)
            usable_ = false;
        Emit(Step::Accept);
        // Only the groups a range is checked against are kept (the n-th range bounds the n-th
        // group, whichever kind it is); the other saves become plain steps on.
        const std::uint32_t kept = static_cast<std::uint32_t>(2 * glob_.ranges_.size());
        for (std::uint32_t at = 0; at < glob_.steps_.size(); ++at) {
            auto& step = glob_.steps_[at];
            if (step.kind == Step::Save && step.a >= kept)
                step = {Step::Jump, at + 1, 0};
        }
        glob_.usable_ = usable_;
    }

  private:
    using Step = EditorConfigGlob::Step;
    using Bytes = std::bitset<256>;
    struct Group {
        std::uint32_t split;               // the split whose second choice is the next alternative
        std::vector<std::uint32_t> exits;  // jumps from each finished alternative to the end
    };

    static bool BracesPaired(const std::string& pattern) {
        long left = 0, right = 0;
        for (std::size_t c = 0; c < pattern.size(); ++c) {
            if (pattern[c] == '\\' && c + 1 < pattern.size()) {
                ++c;
                continue;
            }
            right += pattern[c] == '}';
            left += pattern[c] == '{';
            if (right > left)
                return false;
        }
        return left == right;
    }

    static Bytes AllBut(char c) {
        Bytes bytes;
        bytes.set();
        bytes.reset(static_cast<unsigned char>(c));
        return bytes;
    }

    std::uint32_t Here() const { return static_cast<std::uint32_t>(glob_.steps_.size()); }

    std::uint32_t Emit(Step::Kind kind, std::uint32_t a = 0, std::uint32_t b = 0) {
        glob_.steps_.push_back({kind, a, b});
        return Here() - 1;
    }

    void Byte(char c) { Emit(Step::Byte, static_cast<unsigned char>(c)); }

    void Set(const Bytes& bytes) {
        glob_.sets_.push_back(bytes);
        Emit(Step::Set, static_cast<std::uint32_t>(glob_.sets_.size() - 1));
    }

    // Any number of bytes from `bytes`, as many as possible first.
    void Repeat(const Bytes& bytes) {
        const std::uint32_t loop = Emit(Step::Split, Here() + 1, Here() + 3);
        Set(bytes);
        Emit(Step::Jump, loop);
    }

    void Nest(std::size_t depth) {
        if (depth > kDeepestNesting)
            usable_ = false;
    }

    void OpenGroup() {
        Nest(open_.size() + 1);
        open_.push_back({Emit(Step::Split, Here() + 1, 0), {}});
    }

    void Alternative() {
        Group& group = open_.back();
        group.exits.push_back(Emit(Step::Jump));
        glob_.steps_[group.split].b = Here();
        group.split = Emit(Step::Split, Here() + 1, 0);
    }

    void CloseGroup() {
        if (open_.empty()) {
            usable_ = false;  // a `)` with nothing open: the glob does not compile
            return;
        }
        Group& group = open_.back();
        glob_.steps_[group.split].b = 0;  // the last alternative has no next one
        for (const std::uint32_t exit : group.exits)
            glob_.steps_[exit].a = Here();
        open_.pop_back();
    }

    std::uint32_t OpenCapture() {
        Nest(open_.size() + 1);
        const std::uint32_t group = captures_++;
        Emit(Step::Save, 2 * group);
        return group;
    }

    void CloseCapture(std::uint32_t group) { Emit(Step::Save, 2 * group + 1); }

    // `{` when braces pair: a group of alternatives, a number range, or, with no comma before
    // the next `}`, a literal `{` whose `}` is literal too. Returns the last byte read.
    std::size_t OpenBrace(std::string& pattern, std::size_t c) {
        std::size_t end = c + 1;
        bool single = true;
        for (; end < pattern.size() && pattern[end] != '}'; ++end) {
            if (pattern[end] == '\\' && end + 1 < pattern.size()) {
                ++end;
                continue;
            }
            if (pattern[end] == ',') {
                single = false;
                break;
            }
        }
        if (end >= pattern.size())
            single = false;
        if (!single) {
            OpenGroup();
            return c;
        }
        const std::string_view braces(pattern.data() + c, end - c + 1);
        if (!NumberRange(braces)) {
            Byte('{');
            pattern.insert(end, 1, '\\');
            return c;
        }
        const auto dots = braces.find("..");
        glob_.ranges_.push_back({NumberAt(braces.substr(1)), NumberAt(braces.substr(dots + 2))});
        // `([+-]?\d+)`
        const std::uint32_t group = OpenCapture();
        Bytes sign, digits;
        sign.set('+');
        sign.set('-');
        for (char d = '0'; d <= '9'; ++d)
            digits.set(static_cast<unsigned char>(d));
        Emit(Step::Split, Here() + 1, Here() + 2);
        Set(sign);
        const std::uint32_t digit = Here();
        Set(digits);
        Emit(Step::Split, digit, Here() + 1);
        CloseCapture(group);
        return end;
    }

    // `[` at `c`: a set of bytes up to its `]`, or, with a '/' before that, the text itself.
    // Returns the last byte read.
    std::size_t Bracket(const std::string& pattern, std::size_t c) {
        for (std::size_t at = c; at < pattern.size() && pattern[at] != ']'; ++at) {
            if (pattern[at] == '\\' && at + 1 < pattern.size()) {
                ++at;
                continue;
            }
            if (pattern[at] == '/') {
                std::size_t close = pattern.find(']', c);
                const bool closed = close != std::string::npos;
                if (!closed)
                    close = pattern.size();
                for (std::size_t literal = c; literal < close; ++literal)
                    Byte(pattern[literal]);
                if (closed)
                    Byte(']');
                return closed ? close : pattern.size() - 1;
            }
        }
        std::size_t at = c + 1;
        const bool negated = at < pattern.size() && pattern[at] == '!';
        at += negated;
        Bytes bytes;
        bool first = true;
        for (;; first = false) {
            if (at >= pattern.size()) {
                usable_ = false;  // no closing `]`: the glob does not compile
                return pattern.size() - 1;
            }
            if (pattern[at] == ']' && !first)
                break;
            const auto member = [&] {
                if (pattern[at] == '\\' && at + 1 < pattern.size())
                    ++at;
                return static_cast<unsigned char>(pattern[at++]);
            };
            const unsigned char low = member();
            unsigned char high = low;
            if (at + 1 < pattern.size() && pattern[at] == '-' && pattern[at + 1] != ']') {
                ++at;
                high = member();
                if (high < low) {
                    usable_ = false;  // a range out of order does not compile
                    return pattern.size() - 1;
                }
            }
            for (unsigned value = low; value <= high; ++value)
                bytes.set(value);
        }
        if (negated)
            bytes.flip();
        Set(bytes);
        return at;
    }

    EditorConfigGlob& glob_;
    std::vector<Group> open_;
    std::uint32_t captures_ = 0;
    bool usable_ = true;
};

EditorConfigGlob::EditorConfigGlob(std::string_view section) {
    // libeditorconfig matches "<folder>**/<glob>" for a glob without '/', "<folder><glob>" for
    // one that starts with '/', "<folder>/<glob>" otherwise, against "<folder>/<path>". The
    // folder is the same literal text on both sides, so only what follows it is kept.
    std::string pattern;
    if (section.find('/') == std::string_view::npos)
        pattern = "**/";
    else if (section.front() != '/')
        pattern = "/";
    pattern += section;
    EditorConfigGlobBuilder(*this).Build(std::move(pattern));
    if (!usable_ || !ranges_.empty() || steps_.size() > kSmall)
        return;
    reached_.resize(steps_.size());
    for (std::size_t from = 0; from < steps_.size(); ++from) {
        std::bitset<kSmall> seen;
        std::vector<std::uint32_t> pending = {static_cast<std::uint32_t>(from)};
        while (!pending.empty()) {
            const std::uint32_t at = pending.back();
            pending.pop_back();
            if (at >= steps_.size() || seen.test(at))
                continue;
            seen.set(at);
            const Step& step = steps_[at];
            switch (step.kind) {
                case Step::Fail:
                    break;
                case Step::Jump:
                    pending.push_back(step.a);
                    break;
                case Step::Split:
                    pending.push_back(step.a);
                    pending.push_back(step.b);
                    break;
                case Step::Save:
                    pending.push_back(at + 1);
                    break;
                default:
                    reached_[from].set(at);
            }
        }
    }
}

bool EditorConfigGlob::MatchesSmall(std::string_view below) const {
    std::bitset<kSmall> now = reached_[1], next;
    const std::size_t accept = steps_.size() - 1;  // the glob's one Accept is its last step
    // The path as the glob reads it, "/" + below, without making it.
    const std::size_t size = below.size() + 1;
    const auto at = [&below](std::size_t position) {
        return position == 0 ? '/' : below[position - 1];
    };
    for (std::size_t position = 0; position < size && now.any(); ++position) {
        // The end of the path, or just before a line feed that ends it (as `$` reads).
        if (position + 1 == size && at(position) == '\n' && now.test(accept))
            return true;
        const auto byte = static_cast<unsigned char>(at(position));
        next.reset();
        for (std::size_t state = now._Find_first(); state < kSmall; state = now._Find_next(state)) {
            const Step& step = steps_[state];
            if ((step.kind == Step::Byte && byte == step.a) ||
                (step.kind == Step::Set && sets_[step.a].test(byte)))
                next |= reached_[state + 1];
        }
        std::swap(now, next);
    }
    return now.test(accept);
}

bool EditorConfigGlob::Matches(std::string_view below) const {
    if (!usable_)
        return false;
    if (!reached_.empty())
        return MatchesSmall(below);
    struct States {
        std::vector<std::uint32_t> steps;
        std::vector<std::uint32_t> saved;  // `width` capture slots for each state
        void Clear() {
            steps.clear();
            saved.clear();
        }
    };
    // A walk asks every section about every file: the buffers are kept from one call to the
    // next, so that a match allocates nothing once they have grown.
    struct Workspace {
        std::string text;
        States now, next;
        std::vector<std::uint32_t> addedAt;
        std::vector<std::pair<std::uint32_t, std::size_t>> pending;  // step, offset in `scratch`
        std::vector<std::uint32_t> scratch, found, unset;
    };
    static thread_local Workspace workspace;
    std::string& text = workspace.text;
    text.assign(1, '/');
    text += below;
    const std::size_t size = text.size();
    const std::size_t width = 2 * ranges_.size();
    if (size >= kUnset)
        return false;

    States& now = workspace.now;
    States& next = workspace.next;
    now.Clear();
    std::vector<std::uint32_t>& addedAt = workspace.addedAt;
    addedAt.assign(steps_.size(), kUnset);
    auto& pending = workspace.pending;
    auto& scratch = workspace.scratch;

    // Adds the states reached from `start` without reading a byte, most preferred first; a
    // state already added at this position keeps its earlier, preferred, way there.
    const auto add = [&](States& states, std::uint32_t start, const std::uint32_t* saved,
                         std::uint32_t position) {
        scratch.assign(saved, saved + width);
        pending.assign(1, {start, 0});
        while (!pending.empty()) {
            const auto [at, offset] = pending.back();
            pending.pop_back();
            if (addedAt[at] == position)
                continue;
            addedAt[at] = position;
            const Step& step = steps_[at];
            switch (step.kind) {
                case Step::Fail:
                    break;
                case Step::Jump:
                    pending.emplace_back(step.a, offset);
                    break;
                case Step::Split:
                    pending.emplace_back(step.b, offset);
                    pending.emplace_back(step.a, offset);
                    break;
                case Step::Save: {
                    const std::size_t copy = scratch.size();
                    scratch.resize(copy + width);
                    std::copy_n(scratch.begin() + static_cast<std::ptrdiff_t>(offset), width,
                                scratch.begin() + static_cast<std::ptrdiff_t>(copy));
                    scratch[copy + step.a] = position;
                    pending.emplace_back(at + 1, copy);
                    break;
                }
                default:
                    states.steps.push_back(at);
                    states.saved.insert(
                        states.saved.end(), scratch.begin() + static_cast<std::ptrdiff_t>(offset),
                        scratch.begin() + static_cast<std::ptrdiff_t>(offset + width));
            }
        }
    };

    std::vector<std::uint32_t>& unset = workspace.unset;
    unset.assign(width, kUnset);
    add(now, 1, unset.data(), 0);
    bool matched = false;
    std::vector<std::uint32_t>& found = workspace.found;
    for (std::size_t position = 0; !now.steps.empty(); ++position) {
        next.Clear();
        for (std::size_t state = 0; state < now.steps.size(); ++state) {
            const Step& step = steps_[now.steps[state]];
            const std::uint32_t* saved = now.saved.data() + state * width;
            if (step.kind == Step::Accept) {
                // The end of the path, or just before a line feed that ends it (as `$` reads).
                if (position == size || (position + 1 == size && text[position] == '\n')) {
                    matched = true;
                    found.assign(saved, saved + width);
                    break;  // the states after this one are less preferred
                }
                continue;
            }
            if (position == size)
                continue;
            const auto byte = static_cast<unsigned char>(text[position]);
            if (step.kind == Step::Byte ? byte == step.a : sets_[step.a].test(byte))
                add(next, now.steps[state] + 1, saved, static_cast<std::uint32_t>(position + 1));
        }
        if (position == size)
            break;
        std::swap(now, next);
    }
    if (!matched)
        return false;
    for (std::size_t n = 0; n < ranges_.size(); ++n) {
        const std::uint32_t first = found[2 * n], last = found[2 * n + 1];
        int value = 0;  // a group the match did not pass through reads as no digits
        if (first != kUnset && last != kUnset) {
            if (text[first] == '0')
                return false;  // numbers written with a leading zero never fit
            value = NumberAt(std::string_view(text).substr(first, last - first));
        }
        if (value < ranges_[n].low || value > ranges_[n].high)
            return false;
    }
    return true;
}

}  // namespace cli
