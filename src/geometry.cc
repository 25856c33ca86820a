/*
 * Computes bounding rectangles and cuts holes into linked lists of rectangles. The list nodes come
 * from a shared free list, which grows in batches, takes nodes back through _rect_free and gives
 * memory back only in _VEK_rect_exit. _rect_clip_list ties the two together: each touched node
 * goes to the free list, and nodes are then drawn from it for the pieces around the hole.
 */
#include "geometry.h"

#include "memory.h"

static constexpr int RECT_NODES_PER_GROWTH = 10;

static RectListNode *gRectFreeList = nullptr;  // recycled nodes, all from internal_malloc

void rectUnion(const Rect *a, const Rect *b, Rect *out)
{
    Rect result;
    result.left = a->left < b->left ? a->left : b->left;
    result.top = a->top < b->top ? a->top : b->top;
    result.right = a->right > b->right ? a->right : b->right;
    result.bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
    *out = result;
}

// Adds up to ten nodes to the free list; false when not even one could be had.
static bool rectFreeListGrow()
{
    for (int index = 0; index < RECT_NODES_PER_GROWTH; index++) {
        RectListNode *node = (RectListNode *)internal_malloc(sizeof(*node));
        if (node == nullptr) {
            break;
        }
        node->next = gRectFreeList;
        gRectFreeList = node;
    }
    return gRectFreeList != nullptr;
}

RectListNode *_rect_malloc()
{
    if (gRectFreeList == nullptr && !rectFreeListGrow()) {
        return nullptr;
    }

    RectListNode *node = gRectFreeList;
    gRectFreeList = node->next;
    return node;
}

void _rect_free(RectListNode *node)
{
    node->next = gRectFreeList;
    gRectFreeList = node;
}

void _rect_clip_list(RectListNode **list, const Rect *rect)
{
    // Copied, so the cut stays the same even when rect lies inside a node that gets reused below.
    const Rect clip = *rect;
    // link addresses the pointer that leads to the current node, so the list's head needs no
    // special case.
    RectListNode **link = list;

    while (*link != nullptr) {
        RectListNode *node = *link;
        Rect overlap;
        if (rectIntersection(&(node->rect), &clip, &overlap) == -1) {
            link = &(node->next);
            continue;
        }

        Rect rest = node->rect;
        RectListNode *next = node->next;
        // The node leaves the list; its first piece reuses it.
        *link = next;
        _rect_free(node);

        Rect pieces[4];
        int pieceCount = 0;
        // Above and below take the full width, then rest shrinks so left and right can't overlap
        // them. Cutting (3,3,5,5) from (0,0,9,9) gives (0,0,9,2), (0,6,9,9), (0,3,2,5) and
        // (6,3,9,5).
        if (rest.top < clip.top) {
            pieces[pieceCount++] = { rest.left, rest.top, rest.right, clip.top - 1 };
            rest.top = clip.top;
        }
        if (rest.bottom > clip.bottom) {
            pieces[pieceCount++] = { rest.left, clip.bottom + 1, rest.right, rest.bottom };
            rest.bottom = clip.bottom;
        }
        if (rest.left < clip.left) {
            pieces[pieceCount++] = { rest.left, rest.top, clip.left - 1, rest.bottom };
        }
        if (rest.right > clip.right) {
            pieces[pieceCount++] = { clip.right + 1, rest.top, rest.right, rest.bottom };
        }

        for (int index = 0; index < pieceCount; index++) {
            RectListNode *piece = _rect_malloc();
            if (piece == nullptr) {
                // Out of memory: the rest stays unclipped.
                return;
            }
            piece->rect = pieces[index];
            piece->next = next;
            *link = piece;
            // Moves past the new piece: it lies outside clip and needs no second look.
            link = &(piece->next);
        }
    }
}

void _VEK_rect_exit()
{
    while (gRectFreeList != nullptr) {
        RectListNode *next = gRectFreeList->next;
        internal_free(gRectFreeList);
        gRectFreeList = next;
    }
}
