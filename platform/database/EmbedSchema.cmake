# cmake -DINPUT=schema.sql -DOUTPUT=SchemaSql.cpp -P EmbedSchema.cmake
# Builds schema.sql into the library so that programs and tests need no source tree at run time.
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" schema)
set(delimiter "orvanta_schema")
if(schema MATCHES "\\)${delimiter}\"")
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter )${delimiter}\"")
endif()
file(CONFIGURE OUTPUT "${OUTPUT}.tmp" @ONLY CONTENT
"// Generated from schema.sql by EmbedSchema.cmake; edit schema.sql instead.
#include \"platform/database/Schema.h\"

namespace platform::database {

std::string_view schemaSql() {
    static constexpr char kSchema[] = R\"@delimiter@(@schema@)@delimiter@\";
    return {kSchema, sizeof kSchema - 1};
}

} // namespace platform::database
")
# Only a changed text touches the output, so an unchanged schema recompiles nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
