# cmake -DINPUT=page_core.wasm -DOUTPUT=page_core_bytes.cpp -P embed_page_core.cmake
# writes the module as the bytes that page_core_wasm() returns.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}.tmp
     "#include \"outputs/report/page_core.h\"\n"
     "namespace {\nconst char bytes[${size}] = {${bytes}};\n}\n"
     "std::string_view page_core_wasm() { return {bytes, sizeof bytes}; }\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
