// The table of fixed ids: every id the pages and the page registry look up.
#include "tools/rescheck/id_table.h"

namespace rescheck {

namespace {
// One-letter names keep the rows of the table short; the unnamed namespace keeps them out of other
// files.
constexpr Kind W = Kind::kWidget;
constexpr Kind T = Kind::kTemplate;
constexpr Kind P = Kind::kPage;
constexpr Kind S = Kind::kString;
constexpr Kind I = Kind::kImage;
}  // namespace

// For each row, rescheck's Check wants a resource with that id and kind; an id found only under
// another kind is reported missing. When a W row names a class, every widget with that id must
// have it: {0xbae2d3d8, W, "list"} faults a widget of class "A", while {0x302500b3, W, ""} takes
// any class. The class text of the other kinds is not read. Each id here is also closed to
// run-time names, since a name that hashes to it is a collision.
const FixedId kFixedIds[] = {
    // Pages.
    {0x4b62de31, P, ""}, {0xc922e3b3, P, ""}, {0x8733afae, P, ""}, {0x30642470, P, ""},
    {0xe3fabbca, P, ""},
    // Templates.
    {0x14c127b0, T, ""}, {0x53a40d41, T, ""}, {0x333fd70a, T, ""}, {0x8d9ac876, T, ""},
    {0x834c912b, T, ""}, {0x27ad384a, T, ""}, {0x724b1f4e, T, ""}, {0xe5a84bc9, T, ""},
    {0x17f9d2cc, T, ""}, {0xb3d9ad2b, T, ""}, {0x7a76831d, T, ""}, {0x2efe5bef, T, ""},
    {0x84c1caf8, T, ""}, {0xec05706f, T, ""}, {0x81ec253a, T, ""}, {0x5cce0b24, T, ""},
    {0x4750f628, T, ""}, {0x07df6605, T, ""},
    // Send page and its frame, card and destination plane.
    {0xcf739a3b, W, "A"}, {0x0505eb40, W, "E"}, {0x22f505e8, W, "B"}, {0x5f63ddfe, W, "B"},
    {0x5a25b92b, W, "C"}, {0x4df4c6b3, W, "A"}, {0xea9829a6, W, "C"}, {0x59699070, W, "H"},
    {0x1b2e71e6, W, "C"}, {0xe3c5439e, W, "A"}, {0x5ddc3d13, W, "A"}, {0xe0cda85e, W, "C"},
    {0x581b75a7, W, "A"}, {0x302500b3, W, ""},  {0xce67817c, W, "D"}, {0xded6e980, W, "D"},
    {0x8e8f2efa, W, "A"}, {0x850f2167, W, "B"}, {0x29ea02a1, W, "A"}, {0x40912f8e, W, "A"},
    {0x0aca1ffc, W, "B"}, {0x79b2caa6, W, "B"}, {0xe68fcd7e, W, "C"}, {0xef0bd861, W, "A"},
    {0xc89e7eca, W, "B"},
    // Get-data page.
    {0xfb3903ce, W, "A"},
    // Invitation confirm page.
    {0xf01c46a3, W, "A"}, {0xbd9af01b, W, "B"}, {0x433b87d2, W, "A"}, {0xdb179989, W, ""},
    {0x254e35bf, W, "B"}, {0xc768b959, W, "B"}, {0x70eea66a, W, "H"}, {0x8a2d16cd, W, "I"},
    {0x5eb2a082, W, "B"}, {0xe9faa7b3, W, "B"},
    // Message list page and its rows.
    {0x038052a7, W, "A"}, {0x63678fee, W, "K"}, {0x8d8581e3, W, ""},  {0xfa37f1e4, W, ""},
    {0x069d5500, W, ""},  {0xed05a75d, W, ""},  {0x4cfd4f06, W, ""},  {0x1e0a1bce, W, ""},
    {0x380eb6de, W, ""},  {0x20c8e57e, W, "H"},
    // Destination editor page and its items.
    {0x1cd88b36, W, "A"}, {0xbae2d3d8, W, "list"}, {0x9534c5c0, W, "D"}, {0xba072370, W, "C"},
    {0x78fd099d, W, "C"}, {0x4d5e4140, W, "C"}, {0xb962d20a, W, "C"}, {0xeac9dd84, W, "A"},
    {0x5b895e1f, W, "A"}, {0x828e920c, W, "A"}, {0x23bb7d6f, W, "K"}, {0x98a50f4a, W, "G"},
    {0xac3d3e7f, W, "B"}, {0x28edd9ec, W, "C"}, {0x1509153e, W, "A"}, {0x0a104454, W, "A"},
    // Popup list view.
    {0xf0671286, W, ""},  {0xabf2353a, W, "J"}, {0xd41f9959, W, "list"}, {0x20ff585c, W, "B"},
    {0xc425ba34, W, ""},  {0x8acbb965, W, "K"}, {0x8cfaa337, W, ""},
    // The page registry's dialog frame.
    {0x1332d6fc, W, "J"},
    // Strings.
    {0xe2c01ff5, S, ""}, {0x93d80be7, S, ""}, {0xa6d44f10, S, ""}, {0x0989e4ab, S, ""},
    {0x3a2a7190, S, ""}, {0xf26e241b, S, ""}, {0x782d1d37, S, ""}, {0x7b505bd4, S, ""},
    {0x5bd535d1, S, ""}, {0x5514ba2d, S, ""}, {0x805beca6, S, ""}, {0xf1811d32, S, ""},
    {0xea8cf14c, S, ""}, {0x3a77cd27, S, ""}, {0x632b6733, S, ""}, {0xb608aff2, S, ""},
    {0x08502e93, S, ""}, {0x59d5975f, S, ""}, {0xdb2420f4, S, ""}, {0xffc2faab, S, ""},
    {0x2c7000cb, S, ""}, {0x74d14c19, S, ""}, {0xc51aa4a4, S, ""}, {0xd248462c, S, ""},
    {0x29b76528, S, ""}, {0x07e31811, S, ""}, {0x611188eb, S, ""}, {0x61e9a49c, S, ""},
    {0xb4953820, S, ""}, {0xe38abdc6, S, ""}, {0xf95c5e43, S, ""}, {0x780f5c22, S, ""},
    // Images.
    {0xef0f9ca0, I, ""}, {0x62d04031, I, ""}, {0x00852e0f, I, ""}, {0xb5dbd07f, I, ""},
    {0xb8b2468d, I, ""}, {0x7662dd43, I, ""}, {0xc90d4c70, I, ""}, {0x1080888f, I, ""},
    {0xa48a22aa, I, ""}, {0x3e7e52e9, I, ""}, {0x1845d10d, I, ""}, {0x7c11e410, I, ""},
    {0x2822454f, I, ""}, {0xa7f5dbb2, I, ""}, {0x8c2646d7, I, ""}, {0x8cfd89bf, I, ""},
    {0x7717044e, I, ""}, {0x5bc99fc5, I, ""}, {0xa80b82f6, I, ""}, {0xdaed2de8, I, ""},
    {0x6d3f263e, I, ""}, {0xc54cddaa, I, ""}, {0x4eb6e6dc, I, ""}, {0x581892ba, I, ""},
    {0x97764502, I, ""}, {0xa4e24c7b, I, ""}, {0x8d37c3f6, I, ""},
};
// Taken from the array, so a new row needs no second edit. It is the N in "rescheck: ok N ids",
// where a repeated row would count twice. The extern declarations in the header give these
// constants external linkage; without them a const at namespace scope is private to its file.
const size_t kFixedIdCount = sizeof(kFixedIds) / sizeof(kFixedIds[0]);

// Check hashes each text and reports a collision when the hash equals that of a different text, an
// id in the table above, or the id of a resource not marked as named. Resources marked as named
// are not compared, so a name may stand both here and in the resource file. The hash is of the
// exact text, so an entry must be spelled just as the name is made at run time. The popup views
// run from 0 to 15; a view numbered 16 would go unchecked until it had its own entry.
const char* const kRuntimeNames[] = {
    "",
    "list_gui_filelist",
    "file_list",
    "page_popup_list_view0",
    "page_popup_list_view1",
    "page_popup_list_view2",
    "page_popup_list_view3",
    "page_popup_list_view4",
    "page_popup_list_view5",
    "page_popup_list_view6",
    "page_popup_list_view7",
    "page_popup_list_view8",
    "page_popup_list_view9",
    "page_popup_list_view10",
    "page_popup_list_view11",
    "page_popup_list_view12",
    "page_popup_list_view13",
    "page_popup_list_view14",
    "page_popup_list_view15",
    "popup_list_view_sub_menu_mark",
    "popup_list_view_list_item",
    "filelist_template_common_shadow",
    "filelist_widget_common_shadow",
    "filelist_widget_common_shadow_body",
    "filelist_template_common_check_box",
    "filelist_widget_common_check_box",
    "filelist_widget_common_check_box_body",
};
// Check uses this as the end of the list, then appends three names for each online id it was
// given.
const size_t kRuntimeNameCount = sizeof(kRuntimeNames) / sizeof(kRuntimeNames[0]);

}  // namespace rescheck
