// The preset drop-down's sizes: how tall the list is for n names, how much
// of it shows, where the rows and the scrollbar's thumb go.
#pragma once

namespace larkspur::ui {

inline constexpr float preset_row_height = 24;
inline constexpr float preset_row_spacing = 2;
inline constexpr float preset_list_padding = 4;

// n rows of 24 with 2 between them and 4 above and below: 26 n + 6 (8 when empty).
float preset_menu_content_height(int row_count);

// The visible list: the content, cut to the whole rows that fit in
// `max_list_height` (never below one row's 26 px).
float preset_menu_list_height(float content_height, float max_list_height);

// Visible share of the rows; 1 when there is no content.
float preset_menu_visible_fraction(float list_height, float content_height);

// The scroll position as 0 (top) .. 1 (end) from the viewport's y (<= 0);
// 0 while the rows fit.
float preset_menu_scroll_fraction(float viewport_y, float content_height, float list_height);

struct PresetMenuThumb {
    float track_length = 0;
    float length = 0;
    float offset = 0;
};
PresetMenuThumb preset_menu_thumb(float list_height, float visible_fraction, float scroll_fraction);

// Backdrop: at least `min_height`, and always 8 px below the panel's bottom.
float preset_menu_backdrop_height(float min_height, float popup_y, float list_height);

// Top of row i in the rows container.
float preset_menu_row_y(int row);

} // namespace larkspur::ui
