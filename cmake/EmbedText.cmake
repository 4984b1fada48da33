# cmake -DINPUT=file -DOUTPUT=file.inc -DSYMBOL=name -P EmbedText.cmake: writes the text
# of INPUT as `constexpr char SYMBOL[]`, a raw string, for a source file to include.
file(READ "${INPUT}" text)
string(FIND "${text}" ")embedded\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's closing delimiter")
endif()
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Made at build time from ${name}: edit that file, not this one.\n"
  "constexpr char ${SYMBOL}[] = R\"embedded(${text})embedded\";\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
