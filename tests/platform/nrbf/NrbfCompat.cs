// The platform side of the save-file compatibility tests and benchmark. It writes save graphs with the
// platform's own binary serializer and reads files back, printing every tree in the canonical text form
// that the C++ tests print too (see canonical.h):
//
//   mono Ironpaw.Game.exe fixtures DIR       writes DIR/<name>.bin and DIR/<name>.canon for every graph
//   mono Ironpaw.Game.exe canon DIR          reads every DIR/*.bin, writes <name>.canon or <name>.error
//   mono Ironpaw.Game.exe bench FILE SECONDS [SAMPLES]
//                                            times serializing and deserializing the graph in FILE: SAMPLES
//                                            samples (default 5) of about SECONDS / SAMPLES each
//
// The assembly is compiled as "Ironpaw.Game" version 1.0.0.0, the library name the game writes for the
// vector record, so that the bytes written here and by the game are comparable byte for byte. All
// strings are interned, as the game's own strings (literals and type names) are.

using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;
using KRTOOLS.DataManagement.SaveSystem;

[assembly: AssemblyVersion("1.0.0.0")]

namespace KRTOOLS.DataManagement.SaveSystem {
    [Serializable]
    public class SerializableVector3 {
        private float x;
        private float y;
        private float z;

        public SerializableVector3(float x, float y, float z) {
            this.x = x;
            this.y = y;
            this.z = z;
        }

        public float X { get { return x; } }
        public float Y { get { return y; } }
        public float Z { get { return z; } }
    }
}

// Resolves the vector record whatever library name a file gives it; everything else binds as usual.
sealed class SaveBinder : SerializationBinder {
    public override Type BindToType(string assemblyName, string typeName) {
        if (typeName == "KRTOOLS.DataManagement.SaveSystem.SerializableVector3") return typeof(SerializableVector3);
        return null;
    }
}

static class NrbfCompat {
    static int Main(string[] args) {
        try {
            if (args.Length == 2 && args[0] == "fixtures") return WriteFixtures(args[1]);
            if (args.Length == 2 && args[0] == "canon") return CanonDirectory(args[1]);
            if ((args.Length == 3 || args.Length == 4) && args[0] == "bench") {
                int samples = args.Length == 4 ? int.Parse(args[3], CultureInfo.InvariantCulture) : 5;
                return Bench(args[1], double.Parse(args[2], CultureInfo.InvariantCulture), samples);
            }
            Console.Error.WriteLine("usage: fixtures DIR | canon DIR | bench FILE SECONDS [SAMPLES]");
            return 2;
        } catch (Exception e) {
            Console.Error.WriteLine(e);
            return 1;
        }
    }

    // ---- graphs ---------------------------------------------------------------------------------------

    static object Intern(object value) {
        string text = value as string;
        return text != null ? string.Intern(text) : value;
    }

    // A map from alternating keys and values, built by additions only (as the game builds its states).
    static Dictionary<string, object> D(params object[] keysAndValues) {
        var map = new Dictionary<string, object>();
        for (int i = 0; i < keysAndValues.Length; i += 2) {
            map.Add(string.Intern((string)keysAndValues[i]), Intern(keysAndValues[i + 1]));
        }
        return map;
    }

    static SerializableVector3 V(float x, float y, float z) { return new SerializableVector3(x, y, z); }

    static Dictionary<string, object> Entity(float x, float yaw, int coins) {
        return D("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject",
                 D("position", V(x, 0.5f, -x), "rotation", V(0f, yaw, 0f)),
                 "KRTOOLS.Core.GameDataManager", D("gameDATA", D("debugMode", coins % 2 == 0, "coins", coins)));
    }

    static SortedDictionary<string, Dictionary<string, object>> Fixtures() {
        var graphs = new SortedDictionary<string, Dictionary<string, object>>(StringComparer.Ordinal);
        graphs["empty"] = D();
        graphs["nested"] = D("a", D("b", D("c", D("d", D(), "e", 1))), "empty", D(), "after", D("x", 2), "last", D());
        var many = new Dictionary<string, object>();
        for (int i = 0; i < 3000; ++i) {
            object value;
            switch (i % 7) {
                case 0: value = i; break;
                case 1: value = "text-" + (i % 13); break;
                case 2: value = i % 4 == 0; break;
                case 3: value = null; break;
                case 4: value = i / 8.0f; break;
                case 5: value = V(i, -i, i * 0.25f); break;
                default: value = D("n", i, "s", "text-" + (i % 13)); break;
            }
            many.Add(string.Intern("entry-" + i), Intern(value));
        }
        graphs["many"] = many;
        graphs["extremes"] = D("min", int.MinValue, "max", int.MaxValue, "zero", 0, "minus one", -1,
                               "float max", float.MaxValue, "float lowest", float.MinValue, "epsilon", float.Epsilon,
                               "denormal", 1e-40f, "minus zero", -0.0f, "nan", float.NaN,
                               "infinity", float.PositiveInfinity, "minus infinity", float.NegativeInfinity,
                               "true", true, "false", false, "vector", V(float.MaxValue, -0.0f, float.NaN));
        graphs["unicode"] = D("\u00e4\u00f6\u00fc", "\u00c4\u00d6\u00dc \u00df",
                              "\u65e5\u672c\u8a9e", "\u30c6\u30ad\u30b9\u30c8",
                              "lion \uD83E\uDD81", "\uD83E\uDD81\uD83E\uDD81",
                              "", "empty key",
                              "empty value", "",
                              "nul", "a\u0000b",
                              "escapes", "quote\" backslash\\ newline\n tab\t",
                              "\u05e9\u05dc\u05d5\u05dd", D("\u0645\u0631\u062d\u0628\u0627", "\u00e9"),
                              "long", new string('x', 70000) + "\u00e9\u65e5");
        graphs["vectors"] = D("player", Entity(1.5f, 90f, 250), "door-1", Entity(-3f, 180f, 7),
                              "crate", D("KRTOOLS.DataManagement.SaveSystem.GenericSaveableObject",
                                         D("position", V(0f, 0f, 0f), "rotation", V(0f, 0f, 0f))),
                              "currentSceneBuildIndex", 1);
        graphs["mixed"] = D("a", D(), "b", "s", "c", D("x", V(1f, 2f, 3f)), "d", V(4f, 5f, 6f), "e", D());
        graphs["vector first"] = D("v", V(1f, 2f, 3f), "m", D("v", V(4f, 5f, 6f), "w", D()), "n", 1);
        graphs["nulls"] = D("a", null, "b", null, "c", D("d", null), "e", null);
        // Every other primitive type of the format, as a save may carry them for entities of other builds.
        graphs["primitives"] = D("byte", (byte)200, "sbyte", (sbyte)-100, "int16", (short)-30000,
                                 "uint16", (ushort)65000, "uint32", 4000000000u, "int64", long.MinValue,
                                 "uint64", ulong.MaxValue, "double", Math.PI, "double nan", double.NaN,
                                 "minus zero", -0.0, "char", 'x', "char 2", '\u00e9', "char 3", '\u65e5',
                                 "decimal", 12.50m, "decimal max", decimal.MaxValue, "decimal small", -0.0000001m,
                                 "timespan", TimeSpan.FromMinutes(-90.5),
                                 "utc", new DateTime(2024, 2, 29, 23, 59, 58, DateTimeKind.Utc),
                                 "unspecified", new DateTime(1, 1, 1), "null", null,
                                 "nested", D("int64", 1L << 40, "double", 0.1, "string", "s"), "last", 1);
        graphs["int64 first"] = D("a", 5L, "b", D("c", 2.5), "d", 'z');
        graphs["shared"] = D("position", "position", "m", D("position", D("position", "rotation")), "rotation", "position");
        return graphs;
    }

    // ---- canonical form -------------------------------------------------------------------------------

    static string Hex(byte[] bytes) {
        var text = new StringBuilder(bytes.Length * 2);
        foreach (byte b in bytes) text.Append(b.ToString("x2"));
        return text.ToString();
    }

    static string Bits(float value) { return BitConverter.ToUInt32(BitConverter.GetBytes(value), 0).ToString("x8"); }

    static void Canon(object value, StringBuilder text) {
        if (value == null) {
            text.Append("N\n");
        } else if (value is bool) {
            text.Append((bool)value ? "B 1\n" : "B 0\n");
        } else if (value is int) {
            text.Append("I ").Append(((int)value).ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is float) {
            text.Append("F ").Append(Bits((float)value)).Append('\n');
        } else if (value is string) {
            text.Append("S ").Append(Hex(Encoding.UTF8.GetBytes((string)value))).Append('\n');
        } else if (value is SerializableVector3) {
            var v = (SerializableVector3)value;
            text.Append("V ").Append(Bits(v.X)).Append(' ').Append(Bits(v.Y)).Append(' ').Append(Bits(v.Z)).Append('\n');
        } else if (value is byte) {
            text.Append("P byte ").Append(((byte)value).ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is sbyte) {
            text.Append("P sbyte ").Append(((sbyte)value).ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is short) {
            text.Append("P int16 ").Append(((short)value).ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is ushort) {
            text.Append("P uint16 ").Append(((ushort)value).ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is uint) {
            text.Append("P uint32 ").Append(((uint)value).ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is long) {
            text.Append("P int64 ").Append(((long)value).ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is ulong) {
            text.Append("P uint64 ").Append(((ulong)value).ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is double) {
            text.Append("P double ").Append(BitConverter.DoubleToInt64Bits((double)value).ToString("x16")).Append('\n');
        } else if (value is char) {
            text.Append("P char ").Append(((int)(char)value).ToString("x4")).Append('\n');
        } else if (value is decimal) {
            text.Append("P decimal ").Append(((decimal)value).ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is TimeSpan) {
            text.Append("P timespan ").Append(((TimeSpan)value).Ticks.ToString(CultureInfo.InvariantCulture)).Append('\n');
        } else if (value is DateTime) {
            var date = (DateTime)value;
            text.Append("P datetime ").Append(date.Ticks.ToString(CultureInfo.InvariantCulture)).Append(' ')
                .Append((int)date.Kind).Append('\n');
        } else if (value is Dictionary<string, object>) {
            var map = (Dictionary<string, object>)value;
            text.Append("M ").Append(map.Count).Append('\n');
            foreach (var entry in map) {
                text.Append("K ").Append(Hex(Encoding.UTF8.GetBytes(entry.Key))).Append('\n');
                Canon(entry.Value, text);
            }
        } else {
            throw new InvalidDataException("unexpected " + value.GetType().FullName + " in the graph");
        }
    }

    static string Canon(object root) {
        var text = new StringBuilder();
        Canon(root, text);
        return text.ToString();
    }

    // ---- modes ----------------------------------------------------------------------------------------

    static BinaryFormatter Formatter() {
        var formatter = new BinaryFormatter();
        formatter.Binder = new SaveBinder();
        return formatter;
    }

    static int WriteFixtures(string directory) {
        Directory.CreateDirectory(directory);
        foreach (var graph in Fixtures()) {
            using (var file = File.Create(Path.Combine(directory, graph.Key + ".bin"))) {
                Formatter().Serialize(file, graph.Value);
            }
            File.WriteAllText(Path.Combine(directory, graph.Key + ".canon"), Canon(graph.Value));
        }
        return 0;
    }

    static int CanonDirectory(string directory) {
        var files = Directory.GetFiles(directory, "*.bin");
        Array.Sort(files, StringComparer.Ordinal);
        foreach (string path in files) {
            string stem = Path.Combine(directory, Path.GetFileNameWithoutExtension(path));
            try {
                object root;
                using (var file = File.OpenRead(path)) root = Formatter().Deserialize(file);
                if (!(root is Dictionary<string, object>)) throw new InvalidDataException("the root is " + root.GetType());
                File.WriteAllText(stem + ".canon", Canon(root));
            } catch (Exception e) {
                File.WriteAllText(stem + ".error", e.GetType().Name + ": " + e.Message);
            }
        }
        return 0;
    }

    // Times the serializer on the graph stored in `path` (written by the C++ benchmark): `samples` samples
    // of each direction, each the mean time per call over about seconds / samples. Prints one line:
    // serialize_ns=<sample>,<sample>,.. deserialize_ns=<sample>,.. bytes=.. same_bytes=0|1
    static int Bench(string path, double seconds, int samples) {
        byte[] original = File.ReadAllBytes(path);
        var formatter = Formatter();
        object graph = formatter.Deserialize(new MemoryStream(original));
        byte[] written = null;
        for (int i = 0; i < 3; ++i) {  // let the JIT compile both paths first
            var warm = new MemoryStream();
            formatter.Serialize(warm, graph);
            written = warm.ToArray();
            formatter.Deserialize(new MemoryStream(written));
        }
        double slice = seconds / Math.Max(1, samples);
        var serialize = new List<string>();
        var deserialize = new List<string>();
        for (int sample = 0; sample < samples; ++sample) {
            var clock = Stopwatch.StartNew();
            long calls = 0;
            while (clock.Elapsed.TotalSeconds < slice || calls < 1) {
                var stream = new MemoryStream(original.Length);
                formatter.Serialize(stream, graph);
                ++calls;
            }
            serialize.Add((clock.Elapsed.TotalMilliseconds * 1e6 / calls).ToString("F0", CultureInfo.InvariantCulture));
            clock.Restart();
            calls = 0;
            while (clock.Elapsed.TotalSeconds < slice || calls < 1) {
                formatter.Deserialize(new MemoryStream(original, false));
                ++calls;
            }
            deserialize.Add((clock.Elapsed.TotalMilliseconds * 1e6 / calls).ToString("F0", CultureInfo.InvariantCulture));
        }

        bool same = written.Length == original.Length;
        for (int i = 0; same && i < written.Length; ++i) same = written[i] == original[i];
        Console.WriteLine("serialize_ns=" + string.Join(",", serialize) + " deserialize_ns=" + string.Join(",", deserialize) +
                          " bytes=" + written.Length + " same_bytes=" + (same ? 1 : 0));
        return 0;
    }
}
