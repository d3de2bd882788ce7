# The cases that time real playback (the paced sink's, and the film on the null device) run one
# at a time.
if(player_engine_paced_test_TESTS)
  set_tests_properties(${player_engine_paced_test_TESTS} PROPERTIES RUN_SERIAL TRUE)
endif()
if(player_engine_device_test_TESTS)
  foreach(t IN LISTS player_engine_device_test_TESTS)
    if(t MATCHES "KeepsRealTime")
      set_tests_properties(${t} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endif()
