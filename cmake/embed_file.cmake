# Writes the bytes of IN as a C++ array named NAME into OUT (no terminating zero), so that a
# text kept as its own file (a script, a style sheet) is compiled into a program that has no
# resource system. Run with cmake -DIN=... -DOUT=... -DNAME=... -P embed_file.cmake.
file(READ "${IN}" bytes HEX)
string(LENGTH "${bytes}" length)
if(length EQUAL 0)
  message(FATAL_ERROR "embed_file: ${IN} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
string(REGEX REPLACE "((('\\\\x[0-9a-f][0-9a-f]',){16}))" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; edit that file instead.\nconstexpr char ${NAME}[] = {\n  ${bytes}\n};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
