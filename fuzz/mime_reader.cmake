# The MIME reader's parsers: header fields and parameters, the part walk,
# encoded words and file names, and addresses.
foreach(name header_field count_parts encoded_words addresses)
  qel_fuzzer(${name}_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_fuzzer.cpp
    LIBS mime
    LABELS mime)
endforeach()
