#pragma once
// The categories as the window reads and edits them: the lookup of a file's category and the edits of the
// categories' definitions.

#include "app/core/view/categories/categories.hpp"
#include "app/core/view/categories/category_edit.hpp"
