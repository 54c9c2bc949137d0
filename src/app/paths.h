// Where the application finds its own files, in an installed copy and in a
// run from the build tree.
#pragma once

#include <QString>

namespace app_paths {

// A packaged run is one started from an installed copy; a run from the
// build tree (marked by the file "tarnbeck-development-run" beside the
// executable) is a development run.
bool is_packaged_run();

// The folder the application reads its own files from: the installed data
// folder where the packaging has one, else the executable's folder.
QString application_data_folder();

// The assets folder: the application data folder's in a packaged run, the
// source tree's in a development run.
QString assets_folder();

// The asset rule with its inputs spelled out, so both kinds of run can be
// checked from one process.
QString assets_folder_for(bool packaged, const QString& data_folder, const QString& source_folder);

// The path of a file in the given assets folder; does not check that it exists.
QString asset_path(const QString& name, const QString& folder = assets_folder());

// The dictionaries shipped with the application.
QString dictionary_folder();

} // namespace app_paths
