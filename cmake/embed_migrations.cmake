# Turns migrations/NNNN_description.sql into a C++ source holding their exact bytes.
# Called as: cmake -DMIGRATIONS_DIR=... -DOUTPUT=... -P embed_migrations.cmake
file(GLOB files "${MIGRATIONS_DIR}/*.sql")
list(SORT files)
set(body "")
set(table "")
set(index 0)
foreach(file ${files})
  get_filename_component(name "${file}" NAME_WE)
  if(NOT name MATCHES "^([0-9]+)_(.+)$")
    message(FATAL_ERROR "migration file name must be NNNN_description.sql: ${file}")
  endif()
  math(EXPR version "${CMAKE_MATCH_1}")
  string(REPLACE "_" " " description "${CMAKE_MATCH_2}")
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char migration_${index}[] = {${bytes} 0};\n")
  string(APPEND table "        {${version}, \"${description}\", std::string_view(migration_${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated from the files in migrations/; do not edit.
#include \"store/migrations.hpp\"

namespace tarnix::store {
namespace {
${body}}  // namespace

std::span<const Migration> embedded_migrations() {
    static const Migration migrations[] = {
${table}    };
    return migrations;
}

}  // namespace tarnix::store
")
# Rewrite only on change, so an unchanged set of migrations causes no rebuild.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
