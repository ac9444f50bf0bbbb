/* ring.c: numbers in a ring, first in, first out */
#include <stdbool.h>
#include <stdio.h>

#define RING_SIZE	8

struct ring {
	int	items[RING_SIZE];
	int	head;	/* next to take */
	int	count;	/* how many held */
};

static bool ring_put(struct ring *r, int value)
{
	if (r->count == RING_SIZE)
		return false;	/* full */
	int tail = (r->head + r->count) % RING_SIZE;
	r->items[tail] = value;
	r->count++;
	return true;
}

static bool ring_take(struct ring *r, int *value)
{
	if (r->count == 0)
		return false;	/* empty */
	*value = r->items[r->head];
	r->head = (r->head + 1) % RING_SIZE;
	r->count--;
	return true;
}

int main(void)
{
	struct ring r = { 0 };
	int value;

	for (int i = 1; i <= 10; i++)
		if (!ring_put(&r, i * i))
			printf("full at %d\n", i);
	while (ring_take(&r, &value))
		printf("%d\n", value);
	return 0;
}
