# Turns a text file into a C++ source that defines `extern const std::string_view SYMBOL`.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT} "#include <string_view>\nnamespace orvelle::embedded {\nstatic const char data[] = {${bytes} 0};\nextern const std::string_view ${SYMBOL};\nconst std::string_view ${SYMBOL}(data, sizeof(data) - 1);\n}\n")
