#pragma once
// The download list as the window reads it: the list's state and its selection, the rows it shows with their
// columns, filters and texts, the find, rename and column rules the list's windows call, the server facts a
// download keeps, its properties window's form and a dropped file's first look.

#include "app/core/view/list/columns_edit.hpp"
#include "app/core/view/list/download_texts.hpp"
#include "app/core/view/list/find_search.hpp"
#include "app/core/view/list/import_peek.hpp"
#include "app/core/view/list/kept_filter.hpp"
#include "app/core/view/list/list_state.hpp"
#include "app/core/view/list/list_view.hpp"
#include "app/core/view/list/live_item.hpp"
#include "app/core/view/list/live_row.hpp"
#include "app/core/view/list/numbered_rename.hpp"
#include "app/core/view/list/predicates.hpp"
#include "app/core/view/list/properties_form.hpp"
#include "app/core/view/list/selection.hpp"
#include "app/core/view/list/server_facts.hpp"
#include "app/core/view/list/speed_text.hpp"
#include "app/core/view/list/status_texts.hpp"
#include "app/core/view/list/visible_rows.hpp"
