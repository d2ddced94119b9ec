// Command-line handling of ffspack.
#include "ffspack/cli.h"

#include <algorithm>
#include <map>

#include "ffspack/compiler.h"
#include "ffspack/container.h"
#include "ffspack/files.h"
#include "ffspack/publisher.h"
#include "ffspack/reader.h"
#include "ffspack/scriptcheck.h"
#include "ffspack/versionfile.h"
#include "version.h"

namespace ffspack
{

namespace
{

enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

const char HelpText[] =
    "Usage:\n"
    "  ffspack pack STUB.exe SCRIPT -o OUT.exe [--publisher CERT]\n"
    "                                            append a container holding SCRIPT to STUB\n"
    "  ffspack unpack PACKED.exe -o SCRIPT.dat   take the script out of a packed program\n"
    "  ffspack compile SOURCE.txt -o install.dat compile a script source\n"
    "  ffspack dump FILE                         list the commands of a script or packed program\n"
    "  ffspack publish --product \"COMPANY PRODUCT\" --version V --page URL --download URL\n"
    "                  --installer FILE [--publisher CERT] [-o version.txt]\n"
    "                                            write the product's record of the update's version file\n"
    "  ffspack --help | --version\n"
    "\n"
    "SCRIPT for pack is a compiled script when it holds the command marker 0x16 or\n"
    "another control byte (other than tab, CR, LF) or DEL; otherwise it is a source\n"
    "and is compiled first. A STUB that already carries a container is packed from\n"
    "its image alone. unpack gives back the script as the program sees it, padding\n"
    "included, without the four trailer bytes. compile and pack refuse a source\n"
    "that would mislead the uninstaller or its user, and warn on standard error\n"
    "about commands on the wrong side of INSTALL.\n"
    "\n"
    "--publisher CERT pins the publisher: CERT is the publisher's code-signing\n"
    "certificate (PEM or DER) or a program it signed. pack puts the pin into the\n"
    "container, and the packed uninstaller then runs only updates signed by that\n"
    "certificate. publish refuses an installer that is not a validly signed\n"
    "Windows program, or not signed by CERT when given; it replaces the product's\n"
    "record in the version file (or adds it), with the installer's SHA-256, and\n"
    "prints the publisher pin.\n"
    "Exit status: 0 success, 1 failure, 2 wrong usage.\n"
    "\n"
    "The source format, every keyword with its fields, what it does and when it\n"
    "runs, and what the installer must write: docs/makers-guide.md, the maker's\n"
    "guide that comes with the uninstaller's sources.\n";

const char NoSignatureNote[] =
    "\nThis build of ffspack reads no signatures (it was built without libcrypto):\n"
    "publish and a signed program as CERT need the Linux build.\n";

enum OutputUse { OUTPUT_REQUIRED, OUTPUT_NONE, OUTPUT_OPTIONAL };

const char DefaultVersionFile[] = "version.txt";

struct Invocation {
    std::string command;
    std::vector<std::string> inputs;
    std::map<std::string, std::string> options; // --name and its value
    std::string output;
    bool hasOutput = false;

    const std::string &Option(const char *name) const
    {
        static const std::string None;
        auto found = options.find(name);
        return found == options.end() ? None : found->second;
    }
};

class Cli
{
  public:
    Cli(std::ostream &out, std::ostream &err) : out_(out), err_(err) {}
    int Run(const std::vector<std::string> &arguments);

  private:
    int Usage(const std::string &message);
    int Failure(const std::string &file, const std::string &message);
    bool Read(const std::string &path, Bytes &data);
    int Write(const Invocation &call, const Bytes &data);
    bool Compile(const std::string &path, const Bytes &source, Bytes &script);
    int Pack(const Invocation &call);
    int Unpack(const Invocation &call);
    int CompileCommand(const Invocation &call);
    int Dump(const Invocation &call);
    int Publish(const Invocation &call);
    bool PinOf(const std::string &path, std::string &pin);

    std::ostream &out_;
    std::ostream &err_;
    // Has a meaning for the callers only after Read or Compile returned false.
    int status_ = EXIT_OK;
};

// Returns the status along with printing the message, so a caller can report and leave in one
// statement. Failure works the same way for errors tied to a file.
int Cli::Usage(const std::string &message)
{
    err_ << "ffspack: " << message << "\nTry 'ffspack --help'.\n";
    return EXIT_USAGE;
}

int Cli::Failure(const std::string &file, const std::string &message)
{
    err_ << "ffspack: " << file << ": " << message << "\n";
    return EXIT_FAILED;
}

bool Cli::Read(const std::string &path, Bytes &data)
{
    std::string problem;
    if (ReadWholeFile(path, data, problem))
        return true;
    status_ = Failure(path, "cannot read: " + problem);
    return false;
}

int Cli::Write(const Invocation &call, const Bytes &data)
{
    std::vector<std::string> inputs = call.inputs;
    for (const auto &option : call.options)
        inputs.push_back(option.second);
    for (const std::string &input : inputs)
        if (IsSameFile(call.output, input))
            return Failure(call.output, "is the input file '" + input + "'; refusing to overwrite it");
    std::string problem;
    if (!WriteWholeFile(call.output, data, problem))
        return Failure(call.output, "cannot write: " + problem);
    return EXIT_OK;
}

bool Cli::Compile(const std::string &path, const Bytes &source, Bytes &script)
{
    CompileResult result = CompileSource(std::string(source.begin(), source.end()), path);
    CheckScript(result, path);
    std::stable_sort(result.warnings.begin(), result.warnings.end(),
                     [](const ScriptWarning &a, const ScriptWarning &b) { return a.line < b.line; });
    for (const ScriptWarning &warning : result.warnings)
        err_ << warning.text << "\n";
    if (!result.ok) {
        err_ << result.error << "\n";
        status_ = EXIT_FAILED;
        return false;
    }
    script = EncodeScript(result.commands);
    return true;
}

bool Cli::PinOf(const std::string &path, std::string &pin)
{
    Bytes file;
    std::string problem;
    if (!Read(path, file))
        return false;
    if (PublisherPinOf(file, pin, problem))
        return true;
    status_ = Failure(path, "no publisher to pin: " + problem);
    return false;
}

int Cli::Pack(const Invocation &call)
{
    const std::string &stubPath = call.inputs[0], &scriptPath = call.inputs[1];
    const std::string &publisher = call.Option("--publisher");
    Bytes stub, script;
    std::string pin;
    if (!Read(stubPath, stub) || !Read(scriptPath, script) || (!publisher.empty() && !PinOf(publisher, pin)))
        return status_;
    std::string problem;
    if (!IsPeProgram(stub, problem))
        return Failure(stubPath, "is not a Windows program (" + problem +
                                     "); the stub is the uninstaller, uninstall.exe");
    if (!IsCompiledScript(script)) {
        Bytes source;
        source.swap(script);
        if (!Compile(scriptPath, source, script))
            return status_;
    }
    bool replaced = false;
    Bytes image = StubImage(stub, &replaced);
    PackResult packed = ffspack::Pack(image, script, pin);
    if (!packed.ok)
        return Failure(stubPath, packed.problem);
    int status = Write(call, packed.file);
    if (status == EXIT_OK) {
        out_ << "ffspack: " << call.output << ": image " << image.size() << " bytes, script " << script.size()
             << " bytes";
        if (packed.paddingLines > 0)
            out_ << " (padded with " << packed.paddingLines << " CR LF)";
        if (replaced)
            out_ << ", replacing the container the stub carried";
        if (!pin.empty())
            out_ << ", publisher pin " << pin;
        out_ << "\n";
    }
    return status;
}

int Cli::Unpack(const Invocation &call)
{
    const std::string &path = call.inputs[0];
    Bytes file;
    if (!Read(path, file))
        return status_;
    ContainerView container = FindContainer(file);
    // A file without a container is an error here, whereas dump takes such a file for a bare
    // script.
    if (!container.found)
        return Failure(path, container.problem);
    return Write(call, ffspack::Unpack(file, container));
}

int Cli::CompileCommand(const Invocation &call)
{
    const std::string &path = call.inputs[0];
    Bytes source, script;
    // Evaluated from left to right: the source is compiled only after it was read, and status_
    // belongs to whichever step failed.
    if (!Read(path, source) || !Compile(path, source, script))
        return status_;
    return Write(call, script);
}

int Cli::Dump(const Invocation &call)
{
    const std::string &path = call.inputs[0];
    Bytes file;
    if (!Read(path, file))
        return status_;
    ContainerView container = FindContainer(file);
    if (!container.found) {
        std::string problem;
        const char *what = nullptr;
        if (IsPeProgram(file, problem))
            what = "a program without a container (pack it first)";
        else if (!IsCompiledScript(file))
            what = "a text (for a script source, compile it first)";
        else if (!HoldsCommand(file))
            what = "no command that the uninstaller knows";
        if (what)
            return Failure(path, std::string("is neither a compiled script nor a packed program: ") + what);
        out_ << "# " << path << ": script of " << file.size() << " bytes\n";
        out_ << DumpScript(file, file.size());
        return EXIT_OK;
    }
    Bytes block = LoaderView(file, container);
    out_ << "# " << path << ": packed program, container at offset " << container.tagOffset << ", block of "
         << block.size() << " bytes\n";
    std::string pin = ContainerPin(file, container);
    if (!pin.empty())
        out_ << "# publisher pin: " << pin << "\n";
    out_ << DumpScript(block, block.size() - TRAILER_SIZE);
    return EXIT_OK;
}

int Cli::Publish(const Invocation &call)
{
    const std::string &installerPath = call.Option("--installer"), &publisher = call.Option("--publisher");
    if (!CanReadSignatures())
        return Failure("publish", "this build of ffspack reads no signatures (built without libcrypto); use "
                                  "the Linux build");
    Bytes installer, signer;
    std::string problem, expected;
    if (!Read(installerPath, installer) || (!publisher.empty() && !PinOf(publisher, expected)))
        return status_;
    if (!ReadSigner(installer, signer, problem))
        return Failure(installerPath, "refused: " + problem +
                                          "; the update runs only an installer that its publisher signed");
    std::string pin = Sha256Text(signer);
    if (!expected.empty() && pin != expected)
        return Failure(installerPath, "refused: signed by the certificate " + pin +
                                          ", not by the publisher " + publisher + " (" + expected + ")");
    VersionEntry entry = {call.Option("--product"), call.Option("--version"), call.Option("--page"),
                          call.Option("--download"), Sha256Text(installer)};
    if (!CheckVersionEntry(entry, problem))
        return Usage(problem);

    Invocation target = call;
    if (!target.hasOutput)
        target.output = DefaultVersionFile;
    Bytes existing;
    if (FileExists(target.output) && !Read(target.output, existing))
        return status_;
    bool replaced = false;
    std::string text = PlaceVersionRecord(std::string(existing.begin(), existing.end()), entry, &replaced);
    int status = Write(target, Bytes(text.begin(), text.end()));
    if (status == EXIT_OK)
        out_ << "ffspack: " << target.output << ": " << (replaced ? "replaced" : "added")
             << " the record of \"" << entry.product << "\", version " << entry.version << ", SHA-256 "
             << entry.sha256 << "\n"
             << "publisher pin: " << pin << "\n";
    return status;
}

int Cli::Run(const std::vector<std::string> &arguments)
{
    if (arguments.empty())
        return Usage("no command given");
    const std::string &first = arguments[0];
    if (first == "--help" || first == "-h") {
        out_ << HelpText << (CanReadSignatures() ? "" : NoSignatureNote);
        return arguments.size() == 1 ? EXIT_OK : Usage("--help takes no arguments");
    }
    if (first == "--version") {
        if (arguments.size() != 1)
            return Usage("--version takes no arguments");
        out_ << "ffspack " UNINSTALL_VERSION "\n";
        return EXIT_OK;
    }
    struct CommandShape {
        const char *name;
        size_t inputs;
        OutputUse output;
        std::vector<std::string> options, required; // options with a value
        int (Cli::*run)(const Invocation &);
    };
    static const CommandShape CommandShapes[] = {
        {"pack", 2, OUTPUT_REQUIRED, {"--publisher"}, {}, &Cli::Pack},
        {"unpack", 1, OUTPUT_REQUIRED, {}, {}, &Cli::Unpack},
        {"compile", 1, OUTPUT_REQUIRED, {}, {}, &Cli::CompileCommand},
        {"dump", 1, OUTPUT_NONE, {}, {}, &Cli::Dump},
        {"publish",
         0,
         OUTPUT_OPTIONAL,
         {"--product", "--version", "--page", "--download", "--installer", "--publisher"},
         {"--product", "--version", "--page", "--download", "--installer"},
         &Cli::Publish},
    };
    const CommandShape *shape = nullptr;
    for (const CommandShape &candidate : CommandShapes)
        if (first == candidate.name)
            shape = &candidate;
    if (!shape)
        return Usage("unknown command '" + first + "'");

    Invocation call;
    call.command = first;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "-o") {
            if (call.hasOutput)
                return Usage("-o given twice");
            if (i + 1 == arguments.size())
                return Usage("-o needs a file name");
            call.output = arguments[++i];
            call.hasOutput = true;
        } else if (std::find(shape->options.begin(), shape->options.end(), argument) !=
                   shape->options.end()) {
            if (call.options.count(argument))
                return Usage(argument + " given twice");
            if (i + 1 == arguments.size() || arguments[i + 1].empty())
                return Usage(argument + " needs a value");
            call.options[argument] = arguments[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Usage("unknown option '" + argument + "'");
        } else {
            call.inputs.push_back(argument);
        }
    }
    if (call.inputs.size() != shape->inputs)
        return Usage(call.command + " takes " + std::to_string(shape->inputs) +
                     (shape->inputs == 1 ? " file" : " files") + ", not " +
                     std::to_string(call.inputs.size()));
    for (const std::string &option : shape->required)
        if (!call.options.count(option))
            return Usage(call.command + " needs " + option);
    if (shape->output == OUTPUT_REQUIRED && !call.hasOutput)
        return Usage(call.command + " needs -o OUTPUT");
    if (shape->output == OUTPUT_NONE && call.hasOutput)
        return Usage(call.command + " takes no -o");
    return (this->*shape->run)(call);
}

} // namespace

// Creates a new Cli for each call, so no status carries over from one command line to the next.
// Both streams are held by reference for the length of the call.
int RunCommandLine(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err)
{
    Cli cli(out, err);
    return cli.Run(arguments);
}

} // namespace ffspack
