-- The sample scene's script: bound by name from the components' "handlers".

-- Moves the entity right by its "step" parameter, once per update.
function move(self, dt)
	local p = self.translation2d
	p.x = p.x + self.step
	self.translation2d = p
end

-- A tap on the status label lengthens its text.
function tapped(self, id, x, y)
	self.LabelComponent.text = "AB"
end
