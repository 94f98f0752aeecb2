name = 'player'
levels = { 1, 2, 3, 5, 8 }
done = { one = true, two = false }
