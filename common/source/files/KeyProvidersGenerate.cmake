# Writes the key providers' source from the build's settings: every byte and character
# is set by position from its own constant, so no value lies in the library as a whole.
# Inputs: OUT, STATIC_KEY, VARIABLE_KEY, CLOUD_SECRET, FLURRY_KEY, PREMIUM_FLURRY_KEY.

include(${PROJECT_SOURCE_DIR}/cmake/KeyProvidersText.cmake)

function(check_hex_key name value)
  string(LENGTH "${value}" n)
  if(NOT n EQUAL 64 OR NOT value MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "${name} must be 64 hexadecimal digits")
  endif()
endfunction()
function(check_text name value length)
  string(LENGTH "${value}" n)
  if(NOT n EQUAL ${length} OR NOT value MATCHES "^[!#-&(-~]+$")
    message(FATAL_ERROR "${name} must be ${length} printable characters without quotes or backslashes")
  endif()
endfunction()

# Lines for the characters of a text.
function(char_lines out var value indent)
  string(HEX "${value}" hex)
  key_provider_byte_lines(lines ${var} "${hex}" "${indent}" "static_cast<char>")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

check_hex_key(CATAPAX_STATIC_KEY "${STATIC_KEY}")
check_hex_key(CATAPAX_VARIABLE_KEY "${VARIABLE_KEY}")
check_text(CATAPAX_CLOUD_SECRET "${CLOUD_SECRET}" 19)
check_text(CATAPAX_FLURRY_KEY "${FLURRY_KEY}" 20)
check_text(CATAPAX_PREMIUM_FLURRY_KEY "${PREMIUM_FLURRY_KEY}" 20)

key_provider_byte_lines(static_lines k "${STATIC_KEY}" "        " "")
key_provider_byte_lines(variable_lines k "${VARIABLE_KEY}" "        " "")
char_lines(cloud_lines buffer "${CLOUD_SECRET}" "    ")
char_lines(flurry_lines s "${FLURRY_KEY}" "        ")
char_lines(premium_lines s "${PREMIUM_FLURRY_KEY}" "        ")

file(WRITE "${OUT}.new" "// Generated from the build's key settings; not for version control.
#include \"files/KeyProviders.h\"

#include <string>

${KEY_PROVIDERS_OPAQUE}
const std::vector<unsigned char>& getStaticKey()
{
    static const std::vector<unsigned char> key = [] {
        std::vector<unsigned char> k(32, 0);
${static_lines}        return k;
    }();
    return key;
}

const std::vector<unsigned char>& getVariableKey()
{
    static const std::vector<unsigned char> key = [] {
        std::vector<unsigned char> k(32, 0);
${variable_lines}        return k;
    }();
    return key;
}

char* setCloudKey(char* buffer)
{
${cloud_lines}    buffer[19] = 0;
    return buffer;
}

const char* getAndroidFlurryKey()
{
    static const std::string key = [] {
        std::string s(20, ' ');
${flurry_lines}        return s;
    }();
    return key.c_str();
}

const char* getAndroidPremiumFlurryKey()
{
    static const std::string key = [] {
        std::string s(20, ' ');
${premium_lines}        return s;
    }();
    return key.c_str();
}
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
