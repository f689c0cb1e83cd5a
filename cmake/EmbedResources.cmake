# cmake -DMODULE=<name> -DDIR=<dir> -DLIST=<file of relative names> -DOUTPUT=<cpp> -DEXECUTABLE=0|1
#       -P EmbedResources.cmake
# Writes a C++ source that holds each listed file's bytes and registers them at static initialisation.

foreach(var MODULE DIR LIST OUTPUT EXECUTABLE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedResources: -D${var}= is required")
  endif()
endforeach()

function(cxx_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

file(STRINGS ${LIST} names)
if(EXECUTABLE)
  set(executable true)
else()
  set(executable false)
endif()
cxx_literal(module_literal "${MODULE}")

# Sixteen bytes to a line.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)

set(arrays "")
set(registrations "")
set(index 0)
foreach(name IN LISTS names)
  file(READ ${DIR}/${name} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")
  # A trailing zero keeps an empty file's array legal; it is not part of the contents.
  string(APPEND arrays "// ${name}\nconst unsigned char kFile${index}[] = {\n    ${bytes}0};\n\n")
  cxx_literal(name_literal "${name}")
  string(APPEND registrations
    "        platform::resources::registerFile(${module_literal}, ${name_literal},\n"
    "            std::string_view(reinterpret_cast<const char*>(kFile${index}), ${size}), ${executable});\n")
  math(EXPR index "${index} + 1")
endforeach()

set(source "// Generated from the files of ${DIR}; edit those, not this.
#include \"platform/system/Resources.h\"

#include <string_view>

namespace {

${arrays}struct Registration {
    Registration() {
${registrations}    }
};

const Registration kRegistration;

} // namespace
")

file(WRITE ${OUTPUT} "${source}")
