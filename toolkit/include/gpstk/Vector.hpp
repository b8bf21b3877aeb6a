#pragma once
// Vector template with checked element access and the usual arithmetic.

#include <gpstk/MatrixException.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace gpstk
{
   /// A vector of numbers with checked element access and the usual arithmetic.
   template <class T>
   class Vector
   {
   public:
      using value_type = T;
      using iterator = typename std::vector<T>::iterator;
      using const_iterator = typename std::vector<T>::const_iterator;

      Vector() = default;
      /// n elements, value-initialised (0 for numbers).
      explicit Vector(std::size_t n) : data(n) {}
      Vector(std::size_t n, const T& initialValue) : data(n, initialValue) {}
      /// n elements copied from an array.
      Vector(std::size_t n, const T* values) : data(values, values + n) {}
      Vector(const std::vector<T>& values) : data(values) {}
      /// num elements of vec from index top; throws VectorException if they are not all there.
      Vector(const Vector& vec, std::size_t top, std::size_t num)
      {
         if (top > vec.size() || num > vec.size() - top)
            throw VectorException("Vector: the slice " + std::to_string(top) + "+" +
                                  std::to_string(num) + " lies outside a vector of size " +
                                  std::to_string(vec.size()));
         data.assign(vec.data.begin() + top, vec.data.begin() + top + num);
      }

      std::size_t size() const { return data.size(); }
      bool empty() const { return data.empty(); }
      void resize(std::size_t n) { data.resize(n); }
      void resize(std::size_t n, const T& value) { data.assign(n, value); }

      /// Element access; an index outside the vector throws VectorException.
      T& operator[](std::size_t i)
      {
         check(i);
         return data[i];
      }
      const T& operator[](std::size_t i) const
      {
         check(i);
         return data[i];
      }
      T& operator()(std::size_t i)
      {
         check(i);
         return data[i];
      }
      const T& operator()(std::size_t i) const
      {
         check(i);
         return data[i];
      }

      iterator begin() { return data.begin(); }
      iterator end() { return data.end(); }
      const_iterator begin() const { return data.begin(); }
      const_iterator end() const { return data.end(); }

      const std::vector<T>& toStdVector() const { return data; }

      /// Sets every element to value.
      Vector& operator=(const T& value)
      {
         std::fill(data.begin(), data.end(), value);
         return *this;
      }

      Vector& operator+=(const Vector& r)
      {
         sameSize(r, "+=");
         for (std::size_t i = 0; i < size(); ++i)
            data[i] += r.data[i];
         return *this;
      }
      Vector& operator-=(const Vector& r)
      {
         sameSize(r, "-=");
         for (std::size_t i = 0; i < size(); ++i)
            data[i] -= r.data[i];
         return *this;
      }
      Vector& operator*=(const T& s)
      {
         for (T& v : data)
            v *= s;
         return *this;
      }
      Vector& operator/=(const T& s)
      {
         for (T& v : data)
            v /= s;
         return *this;
      }

      Vector operator-() const
      {
         Vector out(*this);
         for (T& v : out.data)
            v = -v;
         return out;
      }

      bool operator==(const Vector& r) const { return data == r.data; }
      bool operator!=(const Vector& r) const { return data != r.data; }

      void sameSize(const Vector& r, const char* op) const
      {
         if (size() != r.size())
            throw VectorException(std::string("Vector ") + op + ": sizes " +
                                  std::to_string(size()) + " and " + std::to_string(r.size()) +
                                  " differ");
      }

   private:
      // The check inline, its refusal apart.
      void check(std::size_t i) const
      {
         if (i >= data.size()) [[unlikely]]
            outside(i);
      }
      [[noreturn, gnu::cold, gnu::noinline]] void outside(std::size_t i) const
      {
         throw VectorException("Vector: index " + std::to_string(i) + " outside a vector of size " +
                               std::to_string(data.size()));
      }

      std::vector<T> data;
   };

   template <class T>
   Vector<T> operator+(const Vector<T>& l, const Vector<T>& r)
   {
      Vector<T> out(l);
      out += r;
      return out;
   }
   template <class T>
   Vector<T> operator-(const Vector<T>& l, const Vector<T>& r)
   {
      Vector<T> out(l);
      out -= r;
      return out;
   }
   template <class T>
   Vector<T> operator*(const Vector<T>& l, const T& s)
   {
      Vector<T> out(l);
      out *= s;
      return out;
   }
   template <class T>
   Vector<T> operator*(const T& s, const Vector<T>& r)
   {
      Vector<T> out(r);
      out *= s;
      return out;
   }
   template <class T>
   Vector<T> operator/(const Vector<T>& l, const T& s)
   {
      Vector<T> out(l);
      out /= s;
      return out;
   }

   /// Scalar product; throws VectorException for different sizes.
   template <class T>
   T dot(const Vector<T>& l, const Vector<T>& r)
   {
      l.sameSize(r, "dot");
      T sum = T(0);
      for (std::size_t i = 0; i < l.size(); ++i)
         sum += l[i] * r[i];
      return sum;
   }

   template <class T>
   T sum(const Vector<T>& v)
   {
      T s = T(0);
      for (const T& x : v)
         s += x;
      return s;
   }

   /// Euclidean length.
   template <class T>
   T norm(const Vector<T>& v)
   {
      return std::sqrt(dot(v, v));
   }

   /// Root mean square of the elements; 0 for an empty vector.
   template <class T>
   T RMS(const Vector<T>& v)
   {
      if (v.empty())
         return T(0);
      return std::sqrt(dot(v, v) / T(v.size()));
   }

   /// Largest and smallest element (absolute value for maxabs/minabs);
   /// an empty vector throws VectorException.
   template <class T>
   T max(const Vector<T>& v)
   {
      if (v.empty())
         throw VectorException("max: the vector is empty");
      return *std::max_element(v.begin(), v.end());
   }
   template <class T>
   T min(const Vector<T>& v)
   {
      if (v.empty())
         throw VectorException("min: the vector is empty");
      return *std::min_element(v.begin(), v.end());
   }
   template <class T>
   T maxabs(const Vector<T>& v)
   {
      if (v.empty())
         throw VectorException("maxabs: the vector is empty");
      T m = std::abs(v[0]);
      for (const T& x : v)
         m = std::max(m, T(std::abs(x)));
      return m;
   }
   template <class T>
   T minabs(const Vector<T>& v)
   {
      if (v.empty())
         throw VectorException("minabs: the vector is empty");
      T m = std::abs(v[0]);
      for (const T& x : v)
         m = std::min(m, T(std::abs(x)));
      return m;
   }

   /// Writes the elements separated by one space, each with the stream's width.
   template <class T>
   std::ostream& operator<<(std::ostream& s, const Vector<T>& v)
   {
      const std::streamsize w = s.width(0);
      for (std::size_t i = 0; i < v.size(); ++i)
      {
         if (i > 0)
            s << ' ';
         s.width(w);
         s << v[i];
      }
      return s;
   }

}  // namespace gpstk
