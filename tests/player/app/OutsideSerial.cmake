# These cases time what the real program does on the screen: they run one at a time, so that a
# machine busy with other tests does not stand between a close request and its answer.
foreach(list player_app_close_outside_test_TESTS player_app_first_picture_outside_test_TESTS)
  if(${list})
    set_tests_properties(${${list}} PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
