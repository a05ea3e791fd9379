#pragma once
// The engine's openings service, answered by the process-wide named-openings table.
// The game installs it at start-up; InstallOpeningService(false) removes it.
void InstallOpeningService(bool install = true);
