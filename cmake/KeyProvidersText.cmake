# The pieces of generated key providers. Every byte of a value is set by position from
# a constant of its own, handed through opaque(), whose result the optimiser cannot
# know: else it gathers the constants of a value into one block of data.

set(KEY_PROVIDERS_OPAQUE "namespace {

// An empty instruction that the optimiser must assume to change its operand, so that
// it cannot gather the constants of a value into one block of data.
inline unsigned char opaque(unsigned char byte)
{
    asm(\"\" : \"+r\"(byte));
    return byte;
}

} // namespace
")

# Lines "<indent><var>[i] = <cast>(opaque(0xNN));", one per byte of the hexadecimal
# text; without a cast "<indent><var>[i] = opaque(0xNN);".
function(key_provider_byte_lines out var hex indent cast)
  string(LENGTH "${hex}" n)
  math(EXPR last "${n} / 2 - 1")
  set(lines "")
  foreach(i RANGE 0 ${last})
    math(EXPR at "${i} * 2")
    string(SUBSTRING "${hex}" ${at} 2 pair)
    if(cast)
      string(APPEND lines "${indent}${var}[${i}] = ${cast}(opaque(0x${pair}));\n")
    else()
      string(APPEND lines "${indent}${var}[${i}] = opaque(0x${pair});\n")
    endif()
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Writes file, a source defining std::string <namespace>::<function>(), which builds
# the text value on every call.
function(key_provider_text_source file namespace function value)
  string(LENGTH "${value}" n)
  string(HEX "${value}" hex)
  key_provider_byte_lines(lines s "${hex}" "    " "static_cast<char>")
  get_filename_component(folder "${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(WRITE "${file}.new" "// Generated from the build's settings; not for version control.
#include <string>

${KEY_PROVIDERS_OPAQUE}
namespace ${namespace} {

std::string ${function}()
{
    std::string s(${n}, ' ');
${lines}    return s;
}

} // namespace ${namespace}
")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${file}.new" "${file}")
  file(REMOVE "${file}.new")
endfunction()
