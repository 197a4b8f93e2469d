/*
 * Turns JSON or YAML text into one Json value and loads the files a description is spread over.
 * ParseText looks at the first character that is not blank: a { or [ sends the text to the JSON
 * parser, anything else to YamlReader, which builds the value from libyaml's events on a stack of
 * open containers. Files::Open reads the root file and sets the folder that Resolve holds each
 * reference against. Files owns what it has parsed, keyed by canonical path, so the pointers
 * Resolve gives out are good for as long as the Files object lives.
 */
#include "import/document.h"

#include <yaml.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "support/fsutil.h"

namespace zarn::importer {
namespace {

// A description is read whole; anything this large is not one.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
// Aliases may not copy more than this many values into a document
// ("billion laughs"); descriptions seldom use aliases at all.
constexpr std::size_t kMaxExpandedNodes = std::size_t{4} << 20;

// False when nothing is left to test, so a lone "-" is not taken for an integer, nor "1e" for a
// float.
bool allOf(std::string_view s, std::size_t from, bool (*pred)(char)) {
    if (from >= s.size()) return false;
    for (std::size_t i = from; i < s.size(); ++i)
        if (!pred(s[i])) return false;
    return true;
}
bool isDec(char c) { return c >= '0' && c <= '9'; }
bool isOct(char c) { return c >= '0' && c <= '7'; }
bool isHexDigit(char c) { return isDec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// isCoreFloat matches [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isCoreFloat(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDec(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t frac = 0;
        while (i < s.size() && isDec(s[i])) ++i, ++frac;
        // A lone "." has digits on neither side; "1." and ".5" have them on one, which is enough.
        if (digits == 0 && frac == 0) return false;
    } else if (digits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        // The exponent has to reach the end of the text: "1e5" passes, "1e5x" does not.
        if (!allOf(s.substr(0, s.size()), i, isDec)) return false;
        return true;
    }
    return i == s.size();
}

// Takes the digits without sign or base prefix and picks the first type that holds the number:
// int64, then uint64 for a larger positive one, then double. 9223372036854775808 becomes unsigned,
// and the same digits with a minus sign the smallest int64.
Json integerOrFloat(std::string_view digits, int base, bool negative) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
        if (!negative && v <= static_cast<std::uint64_t>(INT64_MAX)) return Json(static_cast<std::int64_t>(v));
        // The magnitude may be one above INT64_MAX, which is that of the smallest int64. The
        // subtraction is done unsigned, where it wraps, so no signed overflow can occur.
        if (negative && v <= static_cast<std::uint64_t>(INT64_MAX) + 1)
            return Json(static_cast<std::int64_t>(0 - v));
        if (!negative) return Json(v);
    }
    // strtod needs a terminated text, and a view into the document has no terminator.
    const std::string text(digits);
    double d = base == 10 ? std::strtod(text.c_str(), nullptr) : static_cast<double>(std::strtoull(text.c_str(), nullptr, base));
    return Json(negative ? -d : d);
}

// plainScalar types an unquoted scalar by the YAML 1.2 core schema.
Json plainScalar(std::string_view s) {
    // The empty text counts as null too: it is what a key with nothing after its colon gives. The
    // return also makes s[0] valid further down.
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return Json(nullptr);
    if (s == "true" || s == "True" || s == "TRUE") return Json(true);
    if (s == "false" || s == "False" || s == "FALSE") return Json(false);
    const bool signed_ = s[0] == '-' || s[0] == '+';
    // Integers are tried before floats, so "12" stays an integer. A leading zero does not mean
    // octal: "010" is ten, and only "0o10" is eight.
    if (allOf(s, signed_ ? 1 : 0, isDec)) return integerOrFloat(s.substr(signed_ ? 1 : 0), 10, s[0] == '-');
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && allOf(s, 2, isOct)) return integerOrFloat(s.substr(2), 8, false);
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && allOf(s, 2, isHexDigit))
        return integerOrFloat(s.substr(2), 16, false);
    if (isCoreFloat(s)) return Json(std::strtod(std::string(s).c_str(), nullptr));
    std::string_view rest = signed_ ? s.substr(1) : s;
    if (rest == ".inf" || rest == ".Inf" || rest == ".INF")
        return Json(s[0] == '-' ? -HUGE_VAL : HUGE_VAL);
    // The whole text is compared, not the part after the sign: an infinity may carry a sign, a NaN
    // may not.
    if (s == ".nan" || s == ".NaN" || s == ".NAN") return Json(std::nan(""));
    return Json(std::string(s));
}

// Builds one JSON value from libyaml's events.
class YamlReader {
public:
    explicit YamlReader(std::string_view name) : name_(name) {}
    ~YamlReader() {
        // Only a parser that was initialised may be deleted, and read may have failed before that.
        if (ready_) yaml_parser_delete(&parser_);
    }

    // Pulls events until the stream ends, with one Frame on stack_ for each container still open.
    // Scalars, aliases and finished containers all go through add, which gives them to the frame
    // on top or, when none is open, makes them the root. A reader serves one call, as its root,
    // anchors and parser are not reset.
    Result<Json> read(std::string_view text) {
        if (yaml_parser_initialize(&parser_) == 0) return errorf("{}: cannot start the YAML reader", name_);
        ready_ = true;
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        bool sawDocument = false;
        for (;;) {
            yaml_event_t ev;
            if (yaml_parser_parse(&parser_, &ev) == 0) {
                // libyaml counts lines and columns from 0, messages from 1. A failed parse leaves
                // no event to delete, so returning here is fine.
                return errorf("{}:{}:{}: {}{}", name_, parser_.problem_mark.line + 1, parser_.problem_mark.column + 1,
                              parser_.problem != nullptr ? parser_.problem : "invalid YAML",
                              parser_.context != nullptr ? std::string(" ") + parser_.context : std::string());
            }
            // Errors are collected in st instead of returned from inside the switch, because the
            // event must be deleted first on every way out.
            Status st = ok();
            bool done = false;
            switch (ev.type) {
                case YAML_STREAM_END_EVENT: done = true; break;
                case YAML_DOCUMENT_START_EVENT:
                    if (sawDocument) st = errorf("{}: holds more than one YAML document", name_);
                    sawDocument = true;
                    break;
                case YAML_MAPPING_START_EVENT:
                    stack_.push_back({Json::object(), true, anchorOf(ev.data.mapping_start.anchor), {}, false, 1});
                    break;
                case YAML_SEQUENCE_START_EVENT:
                    stack_.push_back({Json::array(), false, anchorOf(ev.data.sequence_start.anchor), {}, false, 1});
                    break;
                case YAML_MAPPING_END_EVENT:
                case YAML_SEQUENCE_END_EVENT: {
                    // Popped before add runs, so that add finds the parent on top of the stack.
                    Frame f = std::move(stack_.back());
                    stack_.pop_back();
                    // The anchor is recorded only once its container is complete, so an alias
                    // inside the container it names cannot copy a half-built value. The copy is
                    // taken before the value is moved out on the next line.
                    if (!f.anchor.empty()) anchors_[f.anchor] = {f.value, f.nodes};
                    st = add(std::move(f.value), static_cast<const std::string_view*>(nullptr), f.nodes, ev.start_mark.line);
                    break;
                }
                case YAML_SCALAR_EVENT: {
                    const auto& sc = ev.data.scalar;
                    // This view points into the event's own buffer; add copies a key out of it
                    // before the event is deleted.
                    std::string_view raw(reinterpret_cast<const char*>(sc.value), sc.length);
                    Json v = scalar(raw, sc.tag, sc.plain_implicit != 0);
                    if (sc.anchor != nullptr) anchors_[anchorOf(sc.anchor)] = {v, 1};
                    st = add(std::move(v), &raw, 1, ev.start_mark.line);
                    break;
                }
                case YAML_ALIAS_EVENT: {
                    // Each alias costs the full expanded size of what it names. A list of ten
                    // scalars counts 11; a list of ten aliases to it counts 1 + 10 * 11 = 111, and
                    // ten aliases to that one add another 1110. The sum over the document is what
                    // the limit bounds.
                    auto it = anchors_.find(anchorOf(ev.data.alias.anchor));
                    if (it == anchors_.end()) {
                        st = errorf("{}:{}: alias *{} names no anchor", name_, ev.start_mark.line + 1,
                                    anchorOf(ev.data.alias.anchor));
                    } else if ((aliased_ += it->second.nodes) > kMaxExpandedNodes) {
                        // Refused before the copy is made, not after.
                        st = errorf("{}: the document's aliases expand it beyond {} values", name_, kMaxExpandedNodes);
                    } else {
                        std::string keyText = it->second.value.is_string() ? it->second.value.get<std::string>() : "";
                        st = addText(Json(it->second.value), it->second.value.is_string() ? &keyText : nullptr,
                                 it->second.nodes, ev.start_mark.line);
                    }
                    break;
                }
                default: break;
            }
            yaml_event_delete(&ev);
            if (!st.ok()) return st.error();
            if (done) break;
        }
        // A text of nothing but blanks and comments has no document and so never reaches add.
        if (!haveRoot_) return errorf("{}: the document is empty", name_);
        return std::move(root_);
    }

private:
    // A container still open. In a mapping, keys and values arrive in turn, and haveKey tells
    // which of them is next. nodes counts the container and everything put into it, and becomes
    // the price of an alias to it.
    struct Frame {
        Json value;
        bool isMap;
        std::string anchor;
        std::string key;
        bool haveKey;
        std::size_t nodes;
    };
    struct Anchored {
        Json value;
        std::size_t nodes;
    };

    static std::string anchorOf(const yaml_char_t* a) {
        return a == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(a));
    }

    // An explicit tag decides the type only if the text fits it: !!int 5 is an integer, !!int abc
    // stays a text, and !!float 3 becomes the double 3.0. A scalar with a tag of any other kind is
    // a text, even if it looks like a number.
    static Json scalar(std::string_view raw, const yaml_char_t* tagp, bool plain) {
        std::string_view tag = tagp == nullptr ? "" : reinterpret_cast<const char*>(tagp);
        if (tag == YAML_STR_TAG) return Json(std::string(raw));
        if (!tag.empty() && tag != "!") {
            Json v = plainScalar(raw);
            if (tag == YAML_INT_TAG && v.is_number_integer()) return v;
            if (tag == YAML_FLOAT_TAG && v.is_number()) return Json(v.get<double>());
            if (tag == YAML_BOOL_TAG && v.is_boolean()) return v;
            if (tag == YAML_NULL_TAG && v.is_null()) return v;
            return Json(std::string(raw));
        }
        return plain ? plainScalar(raw) : Json(std::string(raw));
    }

    // add puts a finished value into its container; keyText is the
    // scalar's text when it may serve as a mapping key.
    Status add(Json v, const std::string_view* keyText, std::size_t nodes, std::size_t line) {
        if (stack_.empty()) {
            root_ = std::move(v);
            haveRoot_ = true;
            return ok();
        }
        Frame& top = stack_.back();
        top.nodes += nodes;
        if (!top.isMap) {
            top.value.get_ref<Json::array_t&>().push_back(std::move(v));
            return ok();
        }
        // The key is the text as written, not the typed value, so an unquoted 200 among the
        // responses becomes the key "200".
        if (!top.haveKey) {
            if (keyText == nullptr) return errorf("{}:{}: a mapping key must be a scalar", name_, line + 1);
            top.key = std::string(*keyText);
            top.haveKey = true;
            return ok();
        }
        top.haveKey = false;
        auto& obj = top.value.get_ref<Json::object_t&>();
        // Appended without a search: keys are unique in a well-formed
        // document, and looking each one up would make a mapping quadratic.
        obj.emplace_back(std::move(top.key), std::move(v));
        return ok();
    }
    Status addText(Json v, const std::string* keyText, std::size_t nodes, std::size_t line) {
        std::string_view view = keyText != nullptr ? std::string_view(*keyText) : std::string_view();
        return add(std::move(v), keyText != nullptr ? &view : nullptr, nodes, line);
    }

    std::string name_;
    yaml_parser_t parser_{};
    bool ready_ = false;
    std::vector<Frame> stack_;
    std::unordered_map<std::string, Anchored> anchors_;
    Json root_;
    bool haveRoot_ = false;
    std::size_t aliased_ = 0;  // values the aliases copied
};

}  // namespace

Result<Json> ParseText(std::string_view text, std::string_view name) {
    std::size_t i = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte order mark
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    // The first character settles the format; a text that begins so is not tried as YAML
    // afterwards.
    if (i < text.size() && (text[i] == '{' || text[i] == '[')) {
        Json doc = Json::parse(text.substr(i), nullptr, /*allow_exceptions=*/false);
        if (!doc.is_discarded()) return doc;
        // Read again with exceptions on, only for the reader's message.
        try {
            auto unused = Json::parse(text.substr(i));
            (void)unused;
        } catch (const nlohmann::json::exception& e) {
            std::string msg = e.what();
            // The library's messages begin with an identifier in square brackets; everything up to
            // the first "] " is cut off.
            if (auto p = msg.find("] "); p != std::string::npos) msg = msg.substr(p + 2);
            return errorf("{}: invalid JSON: {}", name, msg);
        }
        return errorf("{}: invalid JSON", name);
    }
    return YamlReader(name).read(text.substr(i));
}

// One pass over the source, so the ~ of an escape just written is not escaped again: "a/b~c" gives
// "a~1b~0c".
std::string PointerToken(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

Result<std::unique_ptr<Files>> Files::Open(const std::string& rootPath) {
    namespace stdfs = std::filesystem;
    std::error_code ec;
    // The canonical path has its links resolved, which lets Resolve compare folders as plain text.
    const stdfs::path canonical = stdfs::canonical(rootPath, ec);
    if (ec) return errorf("open {}: {}", rootPath, ec.message());
    auto text = fs::readRegularFile(canonical.string(), kMaxFileBytes);
    if (!text.ok()) return text.error();
    auto doc = ParseText(*text, rootPath);
    if (!doc.ok()) return doc.error();
    auto files = std::unique_ptr<Files>(new Files());
    files->base_ = canonical.parent_path().string();
    auto root = std::make_unique<SourceFile>();
    root->Rel = "";
    root->Abs = canonical.string();
    root->Doc = std::move(*doc);
    // The plain pointer stays good after the move below, since the map owns the object through a
    // unique_ptr and never relocates it.
    files->root_ = root.get();
    files->byAbs_.emplace(root->Abs, std::move(root));
    return files;
}

// Checks the name as text, then the path it leads to, and then once more with links resolved, all
// before anything is read. A file reached by several spellings has one canonical path, so it is
// parsed once and each caller gets the same SourceFile.
Result<const SourceFile*> Files::Resolve(const SourceFile& from, std::string_view ref) {
    namespace stdfs = std::filesystem;
    if (ref.find("://") != std::string_view::npos || ref.rfind("//", 0) == 0)
        return errorf("reference {} names a URL; only files beside the document are read", ref);
    if (!ref.empty() && ref[0] == '/') return errorf("reference {} is an absolute path", ref);
    // System calls end a path at its first NUL, so the path opened could differ from the one
    // checked.
    if (ref.find('\0') != std::string_view::npos) return errorf("reference holds a NUL byte");
    // The reference is relative to the file that holds it, not to the root file: "../b.yaml" in
    // /d/api/a.yaml is /d/b.yaml.
    const stdfs::path target = (stdfs::path(from.Abs).parent_path() / std::string(ref)).lexically_normal();
    auto inside = [&](const stdfs::path& p) {
        const std::string s = p.string();
        // A slash has to follow the folder's name; otherwise /d/api2/x.yaml would count as inside
        // /d/api.
        return s.size() > base_.size() && s.compare(0, base_.size(), base_) == 0 && s[base_.size()] == '/';
    };
    if (!inside(target)) return errorf("reference {} leaves the folder of the document", ref);
    std::error_code ec;
    const stdfs::path real = stdfs::canonical(target, ec);
    if (ec) return errorf("reference {}: {}", ref, ec.message());
    // A symbolic link inside the folder may still point elsewhere.
    if (!inside(real)) return errorf("reference {} leaves the folder of the document", ref);
    if (auto it = byAbs_.find(real.string()); it != byAbs_.end()) return it->second.get();
    auto text = fs::readRegularFile(real.string(), kMaxFileBytes);
    if (!text.ok()) return wrap(text.error(), "reference {}", ref);
    const std::string rel = real.lexically_relative(base_).generic_string();
    auto doc = ParseText(*text, rel);
    if (!doc.ok()) return doc.error();
    auto file = std::make_unique<SourceFile>();
    file->Rel = rel;
    file->Abs = real.string();
    file->Doc = std::move(*doc);
    const SourceFile* out = file.get();
    byAbs_.emplace(out->Abs, std::move(file));
    return out;
}

}  // namespace zarn::importer
