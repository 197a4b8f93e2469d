/*
 * Indents by checking the buffer's last byte, so a line built from several Write calls is indented
 * once.
 */
#include "emitter/codegen/writer.h"

namespace zarn::codegen {

Writer& Writer::Write(std::string_view text) {
    if (atLineStart()) {
        for (int i = 0; i < level_; ++i) buf_ += indent_;
    }
    buf_ += text;
    return *this;
}

Writer& Writer::Writeln(std::string_view text) {
    Write(text);
    buf_ += '\n';
    return *this;
}

}  // namespace zarn::codegen
