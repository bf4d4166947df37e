# Read by ctest after the discovered tests. Without the times of an earlier run (a fresh build),
# ctest starts tests in the order they were declared, and a parallel run then ends waiting on
# its longest tests, started last. These take the longest; a higher cost starts a test earlier.
foreach(entry IN ITEMS
    "30|Operations/CrashTest.LeavesTheWholeOperationOrNone/staffing_apply  # GetParam() = staffing_apply"
    "30|Operations/CrashTest.LeavesTheWholeOperationOrNone/copy_week  # GetParam() = copy_week"
    "20|CrashTest.RestoreKilledAtAnyPointLeavesTheOldOrTheRestoredWorkspace"
    "10|Operations/CrashTest.LeavesTheWholeOperationOrNone/employee_availability  # GetParam() = employee_availability"
    "10|ExportCrashTest.TheDestinationIsTheOldFileOrTheWholeNewOne"
    "8|RestoreTest.DamagedOrForeignArchivesAreRefusedBeforeAnythingChanges"
    "6|OpenWorkspace.TwoProcessesOpeningTogetherLeaveOneWorkspace"
    "6|CrashTest.BackupKilledAtAnyPointLeavesTheWorkspaceAndWholeArchivesOnly"
    "5|InstanceLock.TwoDriversOnOneFolderWorkOneAfterTheOther"
    "5|StaffingPreviewTest.StopsAtAThousandProposals")
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} cost)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${entry}" ${start} -1 name)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
