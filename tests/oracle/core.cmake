# HMAC-SHA1 and SHA-1 against Python's hmac and hashlib.
if(Python3_Interpreter_FOUND)
  set(core_python ${Python3_EXECUTABLE})
else()
  set(core_python python3)
endif()
qel_oracle_test(core_hmac_sha1_vs_python
  COMMAND ${core_python} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/hmac_sha1_oracle.py
          $<TARGET_FILE:hmac_sha1_driver>
  LABELS core)
