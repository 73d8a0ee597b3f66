# Writes a C++ source that holds one file's bytes as a constant array behind an accessor function.
# Run as: cmake -DINPUT=<file> -DOUTPUT=<source> -DFUNCTION=<name> -P EmbedResource.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the array into lines of 32 bytes so the generated file stays readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from resources/${name} by resources/EmbedResource.cmake; do not edit.
#include \"resources/QuandrelResources.h\"

namespace
{
const unsigned char data[${size} + 1] = {
    ${bytes}0x00};
} // namespace

QuandrelResources::Blob QuandrelResources::${FUNCTION}()
{
    return {data, ${size}};
}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
