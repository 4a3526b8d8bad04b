# The MIME reader against Python's email package (policy.default) over a corpus
# of messages that Python writes itself, through the mimetool driver.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(oracle_mime_reader_corpus
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/mime_reader_oracle.py
      $<TARGET_FILE:mimetool>
    LABELS mime)
else()
  qel_oracle_test(oracle_mime_reader_corpus COMMAND sh -c "echo python3 missing; exit 77" LABELS mime)
endif()
