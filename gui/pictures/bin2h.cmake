# Turns a binary file into a C++ header holding its bytes:
#   cmake -DIN=picture.png -DOUT=picture_png.h -DNAME=picture -P bin2h.cmake
# gives  static const unsigned char picture_png[] = { ... };
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE "${OUT}" "#pragma once\n// Made from ${NAME}.png by bin2h.cmake; do not edit.\nstatic const unsigned char ${NAME}_png[${bytes}] = {\n${body}\n};\n")
