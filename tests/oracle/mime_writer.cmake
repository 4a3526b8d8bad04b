# Messages composed by the MIME writer (mimetool compose), parsed by Python's
# email package (policy.default) and by this project's own reader.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(oracle_mime_writer_python_email
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/mime_writer_oracle.py $<TARGET_FILE:mimetool>
    LABELS mime)
else()
  qel_oracle_test(oracle_mime_writer_python_email COMMAND sh -c "echo python3 missing; exit 77" LABELS mime)
endif()
