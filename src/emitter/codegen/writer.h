// An indenting line writer for emitters that build source text line by line
// (the Go and Rust backends). One Writer builds one file.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace zarn::codegen {

class Writer {
public:
    // indent is the unit written once per level at the start of a line:
    // "\t" for Go sources, "" for go.mod, four spaces for Rust.
    explicit Writer(std::string indent) : indent_(std::move(indent)) {}

    // Write indents when the writer is at the start of a line, then appends
    // text unchanged. Newlines inside text are copied; the lines after them
    // get no indentation.
    Writer& Write(std::string_view text);
    // Writeln is Write followed by one newline.
    Writer& Writeln(std::string_view text = {});

    void Indent() { ++level_; }
    // Dedent never goes below level 0.
    void Dedent() {
        if (level_ > 0) --level_;
    }
    // BlankLine appends a bare newline whatever the level, so empty lines
    // carry no trailing whitespace.
    void BlankLine() { buf_ += '\n'; }

    // WriteBlock writes the opening line, the body one level deeper, and the
    // closing line: `type X struct {` ... `}`.
    template <typename Body>
    void WriteBlock(std::string_view open, std::string_view close, Body&& body) {
        Writeln(open);
        Indent();
        body();
        Dedent();
        Writeln(close);
    }

    int Level() const { return level_; }
    // Bytes is the text written so far.
    const std::string& Bytes() const { return buf_; }
    std::string Take() { return std::move(buf_); }

private:
    bool atLineStart() const { return buf_.empty() || buf_.back() == '\n'; }

    std::string buf_;
    int level_ = 0;
    std::string indent_;
};


}  // namespace zarn::codegen
