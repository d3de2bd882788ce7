# The paced-sink cases time real playback: they run one at a time.
if(player_engine_paced_test_TESTS)
  set_tests_properties(${player_engine_paced_test_TESTS} PROPERTIES RUN_SERIAL TRUE)
endif()
