# The main character's two skills in a small window of ours under the status board, clear of the
# wolf that stands left of the main character (the guild and voice boards hold the top right corner):
# each skill's icon at its grade, its name, and its SP and cool time at the level the servers gave, all
# read through the skill module. The keys 1 and 2 use them through the player module (slots 1 and 2,
# the warrior's first group); while a skill cools down its line counts the seconds left. The levels
# come with the game's first packets, after the window is made: a grade that changes takes its icon.
import app
import dbg
import grpImage
import player
import skill
import wndMgr

SMALL_FONT = "Tahoma:12"
# (key, skill slot, skill number)
SKILLS = ((app.DIK_1, 1, 1), (app.DIK_2, 2, 2))


class _Icons(object):
    def __init__(self, owner):
        self.owner = owner

    def OnRender(self):
        self.owner.render_icons()


class _Row(object):
    def __init__(self, key, slot, vnum, name, numbers):
        self.key, self.slot, self.vnum = key, slot, vnum
        self.name, self.numbers = name, numbers
        self.grade = None
        self.icon = 0
        self.shown = None

    # The icon of the grade the player has now.
    def take_grade(self):
        grade = max(0, player.GetSkillGrade(self.slot))
        if grade == self.grade:
            return
        if self.icon:
            skill.DeleteIconInstance(self.icon)
        self.grade = grade
        self.icon = skill.GetIconInstanceNew(self.vnum, grade)
        wndMgr.SetText(self.name, "%d  %s" % (self.slot, skill.GetSkillName(self.vnum, grade)))
        dbg.Tracen("Nerim demo: skill %d is %s at grade %d" % (self.vnum, skill.GetSkillName(self.vnum, grade), grade))

    def refresh(self):
        self.take_grade()
        power = player.GetSkillCurrentEfficientPercentage(self.slot)
        text = "SP %d, cool %d s" % (skill.GetSkillNeedSP(self.vnum, power),
                                      skill.GetSkillCoolTime(self.vnum, power))
        if player.IsSkillCoolTime(self.slot):
            cool, elapsed = player.GetSkillCoolTime(self.slot)
            text += ", %d s left" % int(cool - elapsed + 0.999)
        if text != self.shown:
            wndMgr.SetText(self.numbers, text)
            self.shown = text

    def close(self):
        if self.icon:
            skill.DeleteIconInstance(self.icon)
        self.icon = 0


class SkillWindow(object):
    WIDTH = 220
    ROW = 40
    EVERY = 10

    def __init__(self, owner):
        height = 8 + self.ROW * len(SKILLS)
        self.board = owner._window(wndMgr.RegisterBar, None, 8, 80, self.WIDTH, height)
        wndMgr.SetColor(self.board, 0xC0262E3D)
        outline = owner._window(wndMgr.RegisterBox, self.board, 0, 0, self.WIDTH, height)
        wndMgr.SetColor(outline, 0xFF7F93B5)
        self.events = _Icons(self)
        self.icons = owner._window(wndMgr.Register, self.board, 4, 4, 32, self.ROW * len(SKILLS),
                                   events=self.events)
        self.rows = []
        for i, (key, slot, vnum) in enumerate(SKILLS):
            top = 4 + self.ROW * i
            self.rows.append(_Row(key, slot, vnum, owner._text(self.board, 44, top, "", SMALL_FONT),
                                  owner._text(self.board, 44, top + 17, "", SMALL_FONT)))
        self.frames = 0
        self.refresh()
        wndMgr.Show(self.board)

    # The world window's keys: 1 and 2 use their skills; True when the key is one of them.
    def use_key(self, key, pressed):
        for row in self.rows:
            if row.key == key:
                if pressed:
                    player.ClickSkillSlot(row.slot)
                return True
        return False

    def update(self):
        self.frames += 1
        if self.frames % self.EVERY == 1:
            self.refresh()


    def refresh(self):
        for row in self.rows:
            row.refresh()

    def render_icons(self):
        x, y = wndMgr.GetWindowGlobalPosition(self.icons)
        for i, row in enumerate(self.rows):
            if row.icon:
                grpImage.SetPosition(row.icon, x, y + self.ROW * i)
                grpImage.Render(row.icon)

    def close(self):
        for row in self.rows:
            row.close()
        self.rows = []
        wndMgr.Hide(self.board)
        wndMgr.Destroy(self.board)
