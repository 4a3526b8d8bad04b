# The title look-up against a loopback Python http.server (paths checked with
# Python's hmac, fields with ElementTree), and PNG decoding against pictures
# written with Python's zlib.
if(Python3_Interpreter_FOUND)
  qel_oracle_test(core_title_lookup_vs_python
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/hx_title_oracle.py
            $<TARGET_FILE:hxtool>
    LABELS core)
  qel_oracle_test(core_hxtool_commands
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/hxtool_commands.py
            $<TARGET_FILE:hxtool>
    LABELS core)
  qel_oracle_test(platform_png_vs_python
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/oracle/platform_png_oracle.py
            $<TARGET_FILE:hxtool>
    LABELS platform)
endif()
