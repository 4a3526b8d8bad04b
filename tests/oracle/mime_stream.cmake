# The transfer codecs against Python's base64, quopri, binascii and urllib on
# thousands of random buffers each way, through the mimetool driver.
set(_codec_pairs
  encode:base64 encode:base64-nobreak encode:mbase64 encode:qp
  decode:base64 decode:mbase64 decode:qp decode:qp-header decode:percent decode:uu)
foreach(pair IN LISTS _codec_pairs)
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 direction)
  list(GET parts 1 codec)
  if(Python3_Interpreter_FOUND)
    qel_oracle_test(oracle_mime_${direction}_${codec}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/transfer_codec_oracle.py
        $<TARGET_FILE:mimetool> ${direction} ${codec}
      LABELS mime)
  else()
    qel_oracle_test(oracle_mime_${direction}_${codec} COMMAND sh -c "echo python3 missing; exit 77" LABELS mime)
  endif()
endforeach()
