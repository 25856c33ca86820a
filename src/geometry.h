#pragma once

// Rectangles with inclusive edges, and the rectangle lists the window manager cuts when it
// composes the screen.

// Both edges belong to the rectangle: width = right - left + 1.
struct Rect {
    int left;
    int top;
    int right;
    int bottom;
};

struct RectListNode {
    Rect rect;
    RectListNode *next;
};

void rectUnion(const Rect *a, const Rect *b, Rect *out);  // out may be a or b

// -1 when a and b share no pixel (out = a); else 0 with out = the common part. Inline: drawing
// loops clip every object with it.
inline int rectIntersection(const Rect *a, const Rect *b, Rect *out)
{
    // Copied first: out may alias b.
    Rect first = *a;
    Rect second = *b;
    *out = first;

    if (second.right < first.left || first.right < second.left || second.bottom < first.top
        || first.bottom < second.top) {
        return -1;
    }

    out->left = first.left > second.left ? first.left : second.left;
    out->right = first.right < second.right ? first.right : second.right;
    out->top = first.top > second.top ? first.top : second.top;
    out->bottom = first.bottom < second.bottom ? first.bottom : second.bottom;
    return 0;
}

static inline int rectGetWidth(const Rect *rect)
{
    return rect->right - rect->left + 1;
}

static inline int rectGetHeight(const Rect *rect)
{
    return rect->bottom - rect->top + 1;
}

// Nodes are recycled through a free list that only _VEK_rect_exit empties.
RectListNode *_rect_malloc();  // null when no node can be allocated
void _rect_free(RectListNode *node);
// Replaces every node that touches rect, in place, by its pieces outside rect (above, below,
// left, right); a covered node is dropped. *list may change.
void _rect_clip_list(RectListNode **list, const Rect *rect);
void _VEK_rect_exit();
