# What a game's start-up script does when its "lib" lives inside an archive: an importer that
# reads the compiled modules "lib/<name>.pyc" through pack.
import sys, imp, marshal, pack

class PackImporter(object):
    def _file(self, fullname):
        path = 'lib/' + fullname.replace('.', '/')
        if pack.Exist(path + '.pyc'):
            return path + '.pyc', False
        if pack.Exist(path + '/__init__.pyc'):
            return path + '/__init__.pyc', True
        return None, False

    def find_module(self, fullname, path=None):
        return self if self._file(fullname)[0] else None

    def load_module(self, fullname):
        if fullname in sys.modules:
            return sys.modules[fullname]
        name, package = self._file(fullname)
        code = marshal.loads(pack.Get(name)[8:])
        module = imp.new_module(fullname)
        module.__file__ = name
        module.__loader__ = self
        if package:
            module.__path__ = [name.rsplit('/', 1)[0]]
        sys.modules[fullname] = module
        try:
            exec code in module.__dict__
        except:
            del sys.modules[fullname]
            raise
        return module

sys.meta_path.insert(0, PackImporter())
