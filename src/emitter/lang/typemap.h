// The type-mapping walk both adapters share; each brings its own scalar
// table and its own list and map wrappers.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "emitter/lang/adapter.h"

namespace zarn::lang {

struct TypeForms {
    // Looks a trimmed name up in the scalar table; nullptr when absent.
    const char* (*scalar)(std::string_view name);
    std::string_view listOpen, listClose;
    std::string_view mapOpen, mapClose;
};

Result<MappedType> mapTypeWith(std::string_view typeName, const TypeForms& forms);

}  // namespace zarn::lang
