# Turns a text file into a C++ source defining
#   extern const std::string_view <NAME>;
# in namespace havrel::resources. The text is kept byte for byte.
file(READ ${INPUT} content HEX)
string(LENGTH "${content}" hex_length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUTPUT} "#include <string_view>\nnamespace havrel::resources {\nstatic const char ${NAME}_bytes[] = {${bytes} 0};\nextern const std::string_view ${NAME}(${NAME}_bytes, sizeof(${NAME}_bytes) - 1);\n}\n")
